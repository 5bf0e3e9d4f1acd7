#pragma once
// The hand-off of a scan result: the classified item is offered to the history
// store, then sent to the main window as WM_SCAN_RESULT (wParam the item, lParam
// 0), which acts on it at once or shows the results dialog. The item belongs to
// the sender and is destroyed as soon as the message returns. Application layer;
// runs on the recognition worker.

#include "base/Types.h"

#include <functional>

class CHistory;
class CQRCode;
class CTaggedData;

// The store that is offered every result; set once at start-up, before the
// worker runs. The results go to the main window of SetContentMainWindow
// (ContentPlatform.h); without one they are only stored.
void SetScanResultHistory(CHistory* pHistory);
// A receiver that also gets every result, before the main window, on the
// worker's thread: for the worker's tests and tools that run without windows.
using ScanResultReceiver = std::function<void(CTaggedData& item)>;
void SetScanResultReceiver(ScanResultReceiver receiver);

// Classifies the decoded text of code and hands the item on; an empty text does
// nothing.
void ClassifyPayload(const CQRCode& code);
void ClassifyPayloadText(const char16_t* pText);
// An EAN result: a text item with the digits, handed on the same way.
void HandOffEanResult(const char16_t* pText);
// CHistory::Add, then WM_SCAN_RESULT.
void HandOffScanResult(CTaggedData* pItem);
