/*
 * Takes a decoded payload to its destinations: the text is made into one item, which goes to the
 * history first and then to the receiver. Either destination may be unset and is then skipped. The
 * item is destroyed when the function that made it returns, so neither destination may keep its
 * address.
 */
#include "content/ScanResult.h"

#include "content/Classifier.h"
#include "history/History.h"
#include "qr/QRCode.h"

#include <atomic>
#include <mutex>

namespace {

std::atomic<CHistory*> s_pHistory{nullptr};
std::mutex s_receiverMutex;
ScanResultReceiver s_receiver;

void SendScanResult(CTaggedData* pItem) {
    ScanResultReceiver receiver;
    {
        // Only the copy is made under the lock. The receiver runs outside it and may therefore
        // call SetScanResultReceiver without a deadlock; in return, a receiver replaced at this
        // moment can still get one last item.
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
    SendScanResult(pItem);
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
