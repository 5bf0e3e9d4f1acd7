/*
 * Checks the items that ClassifyText makes from a text, and links built by hand, without opening
 * anything or touching the history. The cases cover labels and actions, copying, the decision
 * whether a link may act at once, the address for a favourite, and the lower-casing helper. The
 * tests are independent of each other, except that one sets environment variables and clears them
 * again.
 */
#include "content/Classifier.h"
#include "content/TaggedData.h"
#include "content/WideText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

TEST(TaggedData, EachTypeHasItsLabelsAndActions) {
    struct Case {
        const char16_t* pszText;
        const char16_t* pszType;
        const char16_t* pszAction;  // null: no action
        // Compared as a whole number: a link has the 14 of the other types plus the lowest bit. A
        // dynamic code carries the same labels as a link but has no bits at all.
        int nActions;
    };
    const Case aCases[] = {
        {u"plain", u"Текст", nullptr, 14},
        {u"http://a.example/", u"Ссылка", u"Перейти", 15},
        {u"smsto:1:x", u"SMS для отправки", u"Отправить", 14},
        {u"tel:1", u"Номер телефона", u"Позвонить", 14},
        {u"bizcard:n:A;;", u"Визитная карточка", u"Добавить", 14},
        {u"\v\f\r:id", u"Ссылка", u"Перейти", 0},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(std::string(ToUtf8(c.pszText)));
        const std::unique_ptr<CTaggedData> pItem = ClassifyText(c.pszText);
        ASSERT_NE(pItem, nullptr);
        EXPECT_EQ(std::u16string(pItem->GetTypeLabel()), c.pszType);
        // The null case is handled apart because a string cannot be built from a null pointer.
        if (c.pszAction == nullptr)
            EXPECT_EQ(pItem->GetActionLabel(), nullptr);
        else
            EXPECT_EQ(std::u16string(pItem->GetActionLabel()), c.pszAction);
        EXPECT_EQ(pItem->m_nActions, c.nActions);
    }
}

TEST(TaggedData, CloneIsADeepCopyWithTheSameTime) {
    const std::unique_ptr<CTaggedData> pCard = ClassifyText(u"bizcard:n:Ivan;m:+7900;;");
    ASSERT_NE(pCard, nullptr);
    pCard->m_Time = SYSTEMTIME{2009, 12, 4, 17, 14, 5, 6, 7};
    const std::unique_ptr<CTaggedData> pCopy = pCard->Clone();
    auto& card = static_cast<CTaggedBusinessCard&>(*pCard);
    const auto& copy = static_cast<const CTaggedBusinessCard&>(*pCopy);
    EXPECT_EQ(std::memcmp(&copy.m_Time, &card.m_Time, sizeof card.m_Time), 0);
    // Kept as a string of its own before the original changes. The original is then altered and
    // rebuilt, so a text or field shared between the two would show up in the copy.
    const std::u16string strDisplay = copy.GetDisplayText();
    card.m_FirstName.m_strText = u"changed";
    card.BuildDisplayText();
    EXPECT_EQ(*copy.m_FirstName.m_strText, u"Ivan");
    EXPECT_EQ(*copy.m_MobilePhone.m_strNumber, u"+7900");
    // A copy in memory keeps an absent field absent.
    EXPECT_FALSE(copy.m_Email.m_strText.has_value());
    EXPECT_EQ(std::u16string(copy.GetDisplayText()), strDisplay);
}

TEST(TaggedData, OnlyTheProductServersOwnAddressesActAtOnce) {
    ::setenv("MOXEL_SERVER", "moxel.example", 1);
    struct Case {
        const char16_t* pszURL;
        bool bDirect;
    };
    // The host must match whole: after it the address may end or go on with a slash, colon,
    // question mark or hash. In moxel.examplex/ an x follows, so it fails. Case does not matter
    // and the scheme may be left out, but https does not count.
    const Case aCases[] = {
        {u"http://moxel.example/m/help", true},
        {u"HTTP://MOXEL.EXAMPLE/x", true},
        {u"moxel.example/url/x", true},
        {u"http://moxel.example", true},
        {u"http://moxel.example:8080/", true},
        {u"http://moxel.example?x", true},
        {u"http://moxel.example#top", true},
        {u"http://moxel.example.attacker.example/", false},
        {u"moxel.examplex/", false},
        {u"http://other.example/?moxel.example", false},
        {u"https://moxel.example/", false},
        {u"", false},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(ToUtf8(c.pszURL));
        CTaggedLink link;
        link.m_strURL = c.pszURL;
        EXPECT_EQ(link.IsDirectAction(), c.bDirect);
    }
    CTaggedText text;
    text.m_strText = u"http://moxel.example/";
    // The address alone is not enough: the same words held as plain text do not act.
    EXPECT_FALSE(text.IsDirectAction());
    // A dynamic code's address is shown before it opens.
    ::unsetenv("MOXEL_RESOLVER");
    EXPECT_FALSE(ClassifyText(u"\v\f\r:abc")->IsDirectAction());
    ::unsetenv("MOXEL_SERVER");
}

TEST(TaggedData, FavoriteAddressLosesLineBreaksAndMustFit) {
    CTaggedLink link;
    char16_t szURL[kFavoriteURLChars];
    link.m_strURL = u"http://a.example/x\r\nURL=file:///etc/passwd\n";
    ASSERT_TRUE(link.GetFavoriteURL(szURL));
    // Breaks are removed, not replaced, so the two lines join into one. If they were kept, URL=
    // would begin a line of its own.
    EXPECT_EQ(std::u16string(szURL), u"http://a.example/xURL=file:///etc/passwd");
    // The 17 characters in front make this longer than the buffer; such an address is refused and
    // not cut.
    link.m_strURL = u"http://a.example/" + std::u16string(kFavoriteURLChars, u'x');
    EXPECT_FALSE(link.GetFavoriteURL(szURL));
    CTaggedText text;
    EXPECT_FALSE(text.GetFavoriteURL(szURL));
}

TEST(TaggedData, LowerCaseCopyKeepsEveryPosition) {
    // Dotted capital I and the Kelvin sign would fold into Basic Latin: they stay.
    const std::u16string strText = u"HTTP://ÀÉ×Þ.ЁЖЯ.ΑΩ/ĀĹŊŹ\U0001F600\u0130\u212A";
    const std::u16string strLower = ToLowerCopy(strText);
    // Equal length lets a position found in the lower-case copy be used in the original text.
    ASSERT_EQ(strLower.size(), strText.size());
    EXPECT_EQ(strLower, u"http://àé×þ.ёжя.αω/āĺŋź\U0001F600\u0130\u212A");
}

}  // namespace
