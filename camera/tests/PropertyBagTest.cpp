// The property bag that names the camera to its capture filter.

#include "camera/PropertyBag.h"

#include <gtest/gtest.h>

namespace {

VARIANT Text(const char16_t* psz) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(psz);
    return v;
}

std::u16string TextOf(const VARIANT& v) {
    return v.vt == VT_BSTR ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : u"(not text)";
}

TEST(PropertyBagTest, ReadsTheNewestEntryOfANameAndLeavesOthersAlone) {
    CPropertyBag bag;
    VARIANT first = Text(u"CAM1:");
    VARIANT second = Text(u"CAM2:");
    ASSERT_EQ(bag.Write(u"VCapName", &first), S_OK);
    ASSERT_EQ(bag.Write(u"VCapName", &second), S_OK);
    VariantClear(&first);
    VariantClear(&second);

    VARIANT read;
    VariantInit(&read);
    ASSERT_EQ(bag.Read(u"VCapName", &read, nullptr), S_OK);
    EXPECT_EQ(TextOf(read), u"CAM2:");
    VariantClear(&read);
    // Names compare exactly; a missing one leaves the value as it was.
    VARIANT untouched = Text(u"kept");
    EXPECT_EQ(bag.Read(u"vcapname", &untouched, nullptr), S_OK);
    EXPECT_EQ(TextOf(untouched), u"kept");
    VariantClear(&untouched);
}

TEST(PropertyBagTest, AnswersThePropertyBagInterfaceOnly) {
    CPropertyBag bag;
    void* pv = &bag;
    EXPECT_EQ(bag.QueryInterface(IID_IPersistPropertyBag, &pv), E_NOINTERFACE);
    EXPECT_EQ(pv, nullptr);
    EXPECT_EQ(bag.QueryInterface(IID_IPropertyBag, nullptr), E_POINTER);
    ASSERT_EQ(bag.QueryInterface(IID_IPropertyBag, &pv), S_OK);
    EXPECT_EQ(pv, static_cast<IPropertyBag*>(&bag));
    // The reference just taken: a bag on the stack starts at one.
    EXPECT_EQ(bag.Release(), 1u);
}

}  // namespace
