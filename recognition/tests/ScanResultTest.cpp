// The hand-off of a scan result from the recognition worker to a real main
// window on another thread, with the history store in between.

#include "recognition/ScanResult.h"

#include "content/ContentPlatform.h"
#include "content/TaggedData.h"
#include "history/History.h"
#include "platform/registry/Registry.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"
#include "tools/testsupport/PumpUntil.h"
#include "tools/testsupport/TempDeviceRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

// The number is repeated here, so a hand-off that posted or sent a different one would fall
// through to DefWindowProcW and leave s_vReceived empty.
constexpr UINT WM_SCAN_RESULT = WM_USER + 100;

// Keeps copies of the texts, because the tests look at them after the hand-off has ended.
struct CReceived {
    std::u16string strType;
    std::u16string strDisplay;
    std::size_t nStoredBefore;
};
// These two are at file level because MainProc is a plain function and gets no pointer to the
// fixture.
std::vector<CReceived> s_vReceived;
CHistory* s_pHistory = nullptr;

LRESULT MainProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
    if (uMsg != WM_SCAN_RESULT) return DefWindowProcW(hWnd, uMsg, wParam, lParam);
    // The item's address travels in wParam; it is used during this call and not kept.
    const auto* pItem = reinterpret_cast<const CTaggedData*>(wParam);
    // The store has its copy before the main window sees the item.
    s_vReceived.push_back({pItem->GetTypeLabel(), pItem->GetDisplayText(), s_pHistory->m_Entries.size()});
    return 0;
}

class ScanResultTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root.MakeFolder("Program Files/Moxel");
        HKEY hKey = nullptr;
        // The key must exist before CHistory is constructed: by the table in Settings.h, history
        // starts enabled when the key is there without a value, but disabled without the key.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Apps\\Moxel", 0, nullptr, 0, 0, nullptr, &hKey,
                                  nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(hKey);
        m_pHistory = std::make_unique<CHistory>();
        s_pHistory = m_pHistory.get();
        s_vReceived.clear();
        // The window class outlives each test and a name can be registered once, so a static runs
        // the registration for the first test and later ones reuse its result.
        static const bool s_bRegistered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = MainProc;
            wc.lpszClassName = u"ScanResultMain";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(s_bRegistered);
        m_hWnd = CreateWindowExW(0, u"ScanResultMain", u"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_hWnd, nullptr);
        SetContentMainWindow(m_hWnd);
        SetScanResultHistory(m_pHistory.get());
    }
    void TearDown() override {
        SetScanResultHistory(nullptr);
        SetContentMainWindow(nullptr);
        DestroyWindow(m_hWnd);
    }

    // Runs the hand-off on a worker thread while this thread, the window's
    // owner, runs its loop; false when it did not end within the bound.
    template <typename F>
    bool OnWorker(F work) {
        // The async policy matters: a deferred task would never report ready to the poll below.
        std::future<void> done = std::async(std::launch::async, work);
        // The zero wait only polls, leaving this thread free to dispatch; blocking here would
        // leave a message sent to the window unanswered.
        return PumpUntil([&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    }

    // Declared first so that it is destroyed after m_pHistory, whose destructor still writes the
    // "History" setting.
    CTempDeviceRoot m_root;
    std::unique_ptr<CHistory> m_pHistory;
    HWND m_hWnd = nullptr;
};

TEST_F(ScanResultTest, ResultIsStoredThenSent) {
    ASSERT_TRUE(OnWorker([] { ClassifyPayloadText(u"tel:112"); }));
    ASSERT_EQ(s_vReceived.size(), 1u);
    EXPECT_EQ(s_vReceived[0].strType, u"Номер телефона");
    EXPECT_EQ(s_vReceived[0].strDisplay, u"112");
    EXPECT_EQ(s_vReceived[0].nStoredBefore, 1u);
    // A second store, built from what was persisted, finds the entry too, so it did not stay in
    // memory only.
    EXPECT_EQ(CHistory().m_Entries.size(), 1u);

    // A repeat is sent again but not stored again.
    ASSERT_TRUE(OnWorker([] { ClassifyPayloadText(u"tel:112"); }));
    ASSERT_EQ(s_vReceived.size(), 2u);
    EXPECT_EQ(m_pHistory->m_Entries.size(), 1u);
}

TEST_F(ScanResultTest, EmptyTextIsNeitherStoredNorSent) {
    ASSERT_TRUE(OnWorker([] {
        ClassifyPayloadText(u"");
        HandOffEanResult(u"");
    }));
    EXPECT_TRUE(s_vReceived.empty());
    EXPECT_TRUE(m_pHistory->m_Entries.empty());
    EXPECT_FALSE(std::filesystem::exists(CHistory::GetFilePath()));
}

TEST_F(ScanResultTest, EanResultIsText) {
    ASSERT_TRUE(OnWorker([] { HandOffEanResult(u"012345678905"); }));
    // The leading zero of the code must survive, which it does as text.
    ASSERT_EQ(s_vReceived.size(), 1u);
    EXPECT_EQ(s_vReceived[0].strType, u"Текст");
    EXPECT_EQ(s_vReceived[0].strDisplay, u"012345678905");
}

}  // namespace
