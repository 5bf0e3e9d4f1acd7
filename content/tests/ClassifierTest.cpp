/*
 * Feeds whole texts to the classifier and compares the type label and display text of the one item
 * that comes back. The fixture fixes the resolver host through the environment and installs a sink
 * that gathers failed assertions, so a test can demand either none or one particular expression.
 * The sink has to be in place before a text is classified and is taken out again after each test.
 */
#include "content/Classifier.h"

#include "base/Assert.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The sink is a plain function without a context argument, so what it gathers is kept here and not
// in the fixture.
std::vector<std::string> s_vAssertions;

void CollectAssertion(const char* pszExpression, const char* /*pszFile*/, int /*nLine*/) {
    s_vAssertions.emplace_back(pszExpression);
}

class ClassifierTest : public ::testing::Test {
protected:
    // With the resolver fixed, the tables can spell out in full the addresses built from dynamic
    // codes.
    void SetUp() override {
        ::unsetenv("MOXEL_SERVER");
        ::setenv("MOXEL_RESOLVER", "resolver.example", 1);
        s_vAssertions.clear();
        SetAssertSink(CollectAssertion);
    }
    void TearDown() override {
        SetAssertSink(nullptr);
        ::unsetenv("MOXEL_RESOLVER");
    }
};

// What the classifier makes of one text: the type label and the display text.
TEST_F(ClassifierTest, TextBecomesOneTypedItem) {
    struct Case {
        const char* pszName;
        const char16_t* pszText;
        const char16_t* pszType;
        const char16_t* pszDisplay;
    };
    // Longer than kMaxIdentifier, so the dynamic parser passes over it. The strings built from it
    // are named locals because the table holds only their c_str() pointers.
    const std::u16string strLongId(32, u'a');
    const std::u16string strLongDynamic = u"\v\f\r:" + strLongId;
    const std::u16string strLongThenShort = strLongDynamic + u" \v\f\r:ok";
    const Case aCases[] = {
        {"capital scheme, then words", u"HTTP://Example.COM/Path and more", u"Ссылка", u"HTTP://Example.COM/Path"},
        {"urlto without a scheme", u"URLTO:www.example.com/x", u"Ссылка", u"www.example.com/x"},
        {"semicolon before the blank", u"http://a.example/x;y z;w", u"Ссылка", u"http://a.example/x;y"},
        {"https then http", u"https://first.example/ http://second.example/", u"Ссылка", u"http://second.example/"},
        {"several addresses: the last", u"http://one.example/ x http://two.example/;", u"Ссылка",
         u"http://two.example/"},
        {"letters keep their case", u"Смотри: http://Пример.example/Путь", u"Ссылка", u"http://Пример.example/Путь"},
        {"sms with a colon in the message", u"SMSTO:+79001234567:Встреча: в 10", u"SMS для отправки",
         u"Address: +79001234567\r\nText: Встреча: в 10"},
        {"sms without a colon", u"smsto:12345", u"Текст", u"smsto:12345"},
        {"phone with blanks, brackets, dashes", u"tel:+7 (495) 123-45-67", u"Номер телефона", u"+7 (495) 123-45-67"},
        {"phone prefix", u"Phone:112", u"Номер телефона", u"112"},
        {"address, then phone", u"http://a.example/ tel:123", u"Номер телефона", u"123"},
        {"phone beats sms", u"smsto:1:hi tel:2", u"Номер телефона", u"2"},
        {"phone beats a later sms", u"tel:1 smsto:2:x", u"Номер телефона", u"1 smsto:2:x"},
        {"sms beats the address inside it", u"smsto:1:see http://a.example/", u"SMS для отправки",
         u"Address: 1\r\nText: see http://a.example/"},
        {"card with two names", u"BIZCARD:N:Ivan;X:Petrov;;", u"Визитная карточка",
         u"First name: Ivan\r\nLast Name: Petrov\r\nJob Title: \r\nCompany: \r\nBusiness Phone: \r\n"
         u"Mobile Phone: \r\nEmail: "},
        {"card fields run past the end mark", u"bizcard:n:A;; e:a@example.com", u"Визитная карточка",
         u"First name: A\r\nLast Name: \r\nJob Title: \r\nCompany: \r\nBusiness Phone: \r\n"
         u"Mobile Phone: \r\nEmail: a@example.com"},
        {"card beats phone", u"tel:5 bizcard:b:7;;", u"Визитная карточка",
         u"First name: \r\nLast Name: \r\nJob Title: \r\nCompany: \r\nBusiness Phone: 7\r\n"
         u"Mobile Phone: \r\nEmail: "},
        {"second card has only its own fields", u"bizcard:n:A;x:B;; bizcard:x:C;;", u"Визитная карточка",
         u"First name: \r\nLast Name: C\r\nJob Title: \r\nCompany: \r\nBusiness Phone: \r\n"
         u"Mobile Phone: \r\nEmail: "},
        {"dynamic code", u"\v\f\r:Ab12", u"Ссылка", u"http://resolver.example/dynamic/get.php?id=Ab12"},
        {"dynamic identifier is encoded", u"\v\f\r:a&b=c?d#e%", u"Ссылка",
         u"http://resolver.example/dynamic/get.php?id=a%26b%3Dc%3Fd%23e%25"},
        {"last dynamic code beats everything", u"\v\f\r:one bizcard:n:A;; \v\f\r:two;tel:1", u"Ссылка",
         u"http://resolver.example/dynamic/get.php?id=two"},
        {"too long identifier: no item", strLongDynamic.c_str(), u"Текст", strLongDynamic.c_str()},
        {"too long identifier is skipped", strLongThenShort.c_str(), u"Ссылка",
         u"http://resolver.example/dynamic/get.php?id=ok"},
        {"no tag", u"Просто текст: 42", u"Текст", u"Просто текст: 42"},
    };
    for (const Case& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const std::unique_ptr<CTaggedData> pItem = ClassifyText(c.pszText);
        // Fatal, because the lines below dereference the item; a failure here also ends the rest
        // of the table.
        ASSERT_NE(pItem, nullptr);
        EXPECT_EQ(std::u16string(pItem->GetTypeLabel()), c.pszType);
        ASSERT_NE(pItem->GetDisplayText(), nullptr);
        // Made into a string so that the contents are compared and not the pointers.
        EXPECT_EQ(std::u16string(pItem->GetDisplayText()), c.pszDisplay);
    }
    // No row may trip an ASSERT, not even those in which a parser refuses its tag.
    EXPECT_TRUE(s_vAssertions.empty());
}

TEST_F(ClassifierTest, EmptyTagsAreKeptAndReported) {
    struct Case {
        const char16_t* pszText;
        const char16_t* pszType;
        const char* pszAssertion;
    };
    // The expected expressions are the source text inside ASSERT in each Parse, so renaming such a
    // local changes the report. In "urlto: x" the blank follows the tag at once and the address
    // has length zero. The bare dynamic prefix has an empty identifier and still yields a link.
    const Case aCases[] = {
        {u"tel:", u"Номер телефона", "length > 0"},
        {u"urlto: x", u"Ссылка", "url_length > 0"},
        {u"\v\f\r:", u"Ссылка", "length > 0"},
    };
    for (const Case& c : aCases) {
        // Each row answers for its own reports only.
        s_vAssertions.clear();
        const std::unique_ptr<CTaggedData> pItem = ClassifyText(c.pszText);
        ASSERT_NE(pItem, nullptr);
        EXPECT_EQ(std::u16string(pItem->GetTypeLabel()), c.pszType);
        // Exactly one entry: the empty content is reported once, and the item is kept all the
        // same.
        EXPECT_EQ(s_vAssertions, std::vector<std::string>{c.pszAssertion});
    }
}

TEST_F(ClassifierTest, EmptyTextMakesNothing) {
    // No text gives no item at all, not an empty text item, so callers have to check for null.
    EXPECT_EQ(ClassifyText(u""), nullptr);
    EXPECT_EQ(ClassifyText(nullptr), nullptr);
}

TEST_F(ClassifierTest, DynamicCodeLeavesAsPlainLinkWithoutExtraActions) {
    const std::unique_ptr<CTaggedData> pItem = ClassifyText(u"\v\f\r:abc");
    ASSERT_NE(pItem, nullptr);
    // CTaggedDynamicLink has no Clone of its own, so the copy it pushes is a plain CTaggedLink. An
    // override would change the type that callers receive.
    EXPECT_EQ(dynamic_cast<CTaggedDynamicLink*>(pItem.get()), nullptr);
    EXPECT_NE(dynamic_cast<CTaggedLink*>(pItem.get()), nullptr);
    // The copy carries over the zero that the dynamic constructor passes as its actions.
    EXPECT_EQ(pItem->m_nActions, 0);
    EXPECT_EQ(std::u16string(pItem->GetActionLabel()), u"Перейти");
}

TEST_F(ClassifierTest, EanDigitsAreText) {
    // Barcode digits have no tag to look for and come back unchanged as text.
    const std::unique_ptr<CTaggedData> pItem = MakeEanItem(u"4006381333931");
    ASSERT_NE(pItem, nullptr);
    EXPECT_EQ(std::u16string(pItem->GetTypeLabel()), u"Текст");
    EXPECT_EQ(std::u16string(pItem->GetDisplayText()), u"4006381333931");
}

}  // namespace
