/*
 * Follows a decoded text from its entry point, ClassifyPayloadText or HandOffEanResult, into the
 * history and then to the receiver. The fixture prepares a device root with its folder and
 * registry key, creates the history there and registers both ends; its receiver notes what arrives
 * and how many entries the history holds then.
 */
#include "content/ScanResult.h"

#include "content/TaggedData.h"
#include "history/History.h"
#include "platform/registry/Registry.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ScanResultTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root.MakeFolder("Program Files/Moxel");
        HKEY hKey = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Apps\\Moxel", 0, nullptr, 0, 0, nullptr, &hKey,
                                  nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
        m_pHistory = std::make_unique<CHistory>();
        SetScanResultHistory(m_pHistory.get());
        SetScanResultReceiver([this](CTaggedData& item) {
            // The store has its copy before the main window sees the item.
            m_vReceived.push_back({item.GetTypeLabel(), item.GetDisplayText(), m_pHistory->m_Entries.size()});
        });
    }
    void TearDown() override {
        // The receiver captures the fixture and the history is passed as a bare pointer, so both
        // are withdrawn before the members they point to are destroyed.
        SetScanResultReceiver(nullptr);
        SetScanResultHistory(nullptr);
    }

    struct CReceived {
        std::u16string strType;
        std::u16string strDisplay;
        std::size_t nStoredBefore;
    };
    CTempDeviceRoot m_root;
    std::unique_ptr<CHistory> m_pHistory;
    std::vector<CReceived> m_vReceived;
};

TEST_F(ScanResultTest, ResultIsStoredThenSent) {
    ClassifyPayloadText(u"tel:112");
    ASSERT_EQ(m_vReceived.size(), 1u);
    EXPECT_EQ(m_vReceived[0].strType, u"Номер телефона");
    EXPECT_EQ(m_vReceived[0].strDisplay, u"112");
    // One entry at the time of the call proves the order; sending first would give 0.
    EXPECT_EQ(m_vReceived[0].nStoredBefore, 1u);
    // A newly made history has only what it loads, so this shows the entry was saved.
    EXPECT_EQ(CHistory().m_Entries.size(), 1u);

    // A repeat is sent again but not stored again.
    ClassifyPayloadText(u"tel:112");
    ASSERT_EQ(m_vReceived.size(), 2u);
    EXPECT_EQ(m_pHistory->m_Entries.size(), 1u);
}

TEST_F(ScanResultTest, EmptyTextIsNeitherStoredNorSent) {
    ClassifyPayloadText(u"");
    HandOffEanResult(u"");
    EXPECT_TRUE(m_vReceived.empty());
    EXPECT_TRUE(m_pHistory->m_Entries.empty());
    EXPECT_FALSE(std::filesystem::exists(CHistory::GetFilePath()));
}

TEST_F(ScanResultTest, EanResultIsText) {
    HandOffEanResult(u"012345678905");
    ASSERT_EQ(m_vReceived.size(), 1u);
    EXPECT_EQ(m_vReceived[0].strType, u"Текст");
    // The leading zero must survive, so the digits are never treated as a number.
    EXPECT_EQ(m_vReceived[0].strDisplay, u"012345678905");
}

}  // namespace
