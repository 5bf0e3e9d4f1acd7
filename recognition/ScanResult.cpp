#include "recognition/ScanResult.h"

#include "content/Classifier.h"
#include "content/ContentPlatform.h"
#include "history/History.h"
#include "platform/ui/MessageQueue.h"
#include "qr/QRCode.h"

#include <atomic>
#include <mutex>

namespace {

// The main window's WM_SCAN_RESULT.
constexpr UINT kScanResultMessage = WM_USER + 100;

std::atomic<CHistory*> s_pHistory{nullptr};
std::mutex s_receiverMutex;
ScanResultReceiver s_receiver;

void TellReceiver(CTaggedData* pItem) {
    ScanResultReceiver receiver;
    {
        std::lock_guard<std::mutex> lock(s_receiverMutex);
        receiver = s_receiver;
    }
    if (receiver) receiver(*pItem);
}

}  // namespace

void SetScanResultHistory(CHistory* pHistory) { s_pHistory.store(pHistory); }

void SetScanResultReceiver(ScanResultReceiver receiver) {
    std::lock_guard<std::mutex> lock(s_receiverMutex);
    s_receiver = std::move(receiver);
}

void HandOffScanResult(CTaggedData* pItem) {
    if (pItem == nullptr) return;
    if (CHistory* pHistory = s_pHistory.load()) pHistory->Add(pItem);
    TellReceiver(pItem);
    // The sender waits while the main window acts on the item or shows it; the
    // item stays the sender's and is destroyed when the message returns.
    if (HWND hWnd = GetContentMainWindow())
        SendMessageW(hWnd, kScanResultMessage, reinterpret_cast<WPARAM>(pItem), 0);
}

void ClassifyPayloadText(const char16_t* pText) {
    const std::unique_ptr<CTaggedData> pItem = ClassifyText(pText);
    HandOffScanResult(pItem.get());
}

void ClassifyPayload(const CQRCode& code) { ClassifyPayloadText(code.m_pText.get()); }

void HandOffEanResult(const char16_t* pText) {
    const std::unique_ptr<CTaggedData> pItem = MakeEanItem(pText);
    HandOffScanResult(pItem.get());
}
