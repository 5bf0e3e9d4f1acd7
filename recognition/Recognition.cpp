#include "recognition/Recognition.h"

#include <memory>
#include <new>

#include "settings/Settings.h"
#include "base/Assert.h"
#include "platform/device/Sound.h"
#include "platform/kernel/Kernel.h"
#include "recognition/Binarizer.h"
#include "recognition/FrameScan.h"

namespace {

// Pause after a pass without a frame (no graph, a filter missing, a call failing).
constexpr DWORD kFramelessPauseMs = 1000;

// One thread's state: the frame buffer, the binarizer and the readers, for as long
// as the thread runs.
class CRecognitionWorker {
public:
    explicit CRecognitionWorker(CRecognition& control)
        : m_control(control),
          m_pOwnReaders(control.m_pReaders == nullptr ? MakeDefaultReaders() : nullptr),
          m_pReaders(control.m_pReaders != nullptr ? control.m_pReaders : m_pOwnReaders.get()),
          m_scan(m_pReaders->ScanReaders()) {}
    CRecognitionWorker(const CRecognitionWorker&) = delete;
    CRecognitionWorker& operator=(const CRecognitionWorker&) = delete;

    void Run() {
        const HANDLE pEvents[2] = {m_control.m_hStopEvent, m_control.m_hRunEvent};
        for (;;) {
            // The stop event comes first: it wins when both are set.
            DWORD dwResult = WaitForMultipleObjects(2, pEvents, FALSE, INFINITE);
            if (dwResult == WAIT_OBJECT_0) return;
            // The events are gone: the exit step gave up waiting for this thread and
            // closed them while it was busy. Nothing could stop it any more.
            if (dwResult == WAIT_FAILED) return;
            RunPass();
        }
    }

private:
    void RunPass() {
        int nWidth = 0;
        int nHeight = 0;
        if (m_control.m_pFrameSource != nullptr) m_control.m_pFrameSource->GetFrameSize(&nWidth, &nHeight);
        if (nWidth != m_nWidth || nHeight != m_nHeight) ResizeFrame(nWidth, nHeight);
        if (!FetchFrame()) {
            Sleep(kFramelessPauseMs);
            return;
        }
        ReadFrame();
    }

    void ResizeFrame(int nWidth, int nHeight) {
        m_pFrame.reset();
        m_nWidth = m_nHeight = 0;
        if (nWidth <= 0 || nHeight <= 0 || static_cast<long long>(nWidth) * nHeight > CBinarizer::kMaxFramePixels)
            return;
        m_pFrame.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(nWidth) * nHeight]);
        if (!m_pFrame) return;
        m_nWidth = nWidth;
        m_nHeight = nHeight;
    }

    // Copies a frame at rest into the buffer, under the camera lock. False when there
    // is none, or the size changed since it was read without the lock.
    bool FetchFrame() {
        IFrameSource* pSource = m_control.m_pFrameSource;
        if (pSource == nullptr || !m_pFrame) return false;
        bool bValid = false;
        pSource->LockCamera();
        int nWidth = 0;
        int nHeight = 0;
        pSource->GetFrameSize(&nWidth, &nHeight);
        if (nWidth == m_nWidth && nHeight == m_nHeight && SUCCEEDED(pSource->WaitForFrame()))
            bValid = SUCCEEDED(pSource->GetFrame(m_pFrame.get()));
        pSource->UnlockCamera();
        return bValid;
    }

    void ReadFrame() {
        const EFrameScanResult eRead = m_scan.Scan(m_pFrame.get(), m_nWidth, m_nHeight);
        // A frame the binarizer refused leaves the request for the next one.
        if (m_control.m_bDumpBinarized.load(std::memory_order_relaxed) != 0 && m_scan.BinaryImage() != nullptr) {
            DumpBinaryImage(m_control.m_strDumpPath.c_str(), m_scan.BinaryImage(), m_nWidth, m_nHeight);
            m_control.m_bDumpBinarized.store(0, std::memory_order_relaxed);
        }
        if (eRead == EFrameScanResult::None) return;
        PlayScanSound();
        if (eRead == EFrameScanResult::QR)
            m_pReaders->ReportQR();
        else
            m_pReaders->ReportEAN();
    }

    void PlayScanSound() {
        if (m_control.m_bSound.load(std::memory_order_relaxed) == 0) return;
        PlaySoundW(u"Windows\\msgbox.wav", nullptr, SND_FILENAME | SND_NOWAIT | SND_ASYNC);
    }

    CRecognition& m_control;
    std::unique_ptr<IFrameReaders> m_pOwnReaders;
    IFrameReaders* m_pReaders = nullptr;
    CFrameScan m_scan;
    std::unique_ptr<std::uint8_t[]> m_pFrame;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

}  // namespace

CRecognition::CRecognition() {
    m_hStopEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    m_hRunEvent = CreateEventW(nullptr, TRUE, TRUE, nullptr);
}

void CRecognition::LoadSound() {
    // Without the settings key the current value stays.
    bool bSound = m_bSound.load(std::memory_order_relaxed) != 0;
    if (!ReadBoolSetting(s_pszSound, true, &bSound)) return;
    m_bSound.store(bSound ? 1 : 0, std::memory_order_relaxed);
    m_bSoundLoaded = true;
}

void CRecognition::SaveSound() const {
    if (m_bSoundLoaded) WriteBoolSetting(s_pszSound, m_bSound.load(std::memory_order_relaxed) != 0);
}

CRecognition::~CRecognition() {
    SaveSound();
    Exit();
}

void CRecognition::Exit() {
    if (m_hThread != nullptr && m_hStopEvent != nullptr) {
        SetEvent(m_hStopEvent);
        WaitForSingleObject(m_hThread, kExitWaitMs);
    }
    if (m_hThread != nullptr) CloseHandle(m_hThread);
    if (m_hRunEvent != nullptr) CloseHandle(m_hRunEvent);
    if (m_hStopEvent != nullptr) CloseHandle(m_hStopEvent);
    m_hThread = m_hRunEvent = m_hStopEvent = nullptr;
}

DWORD RecognitionThread(LPVOID pParameter) {
    CRecognition* pControl = static_cast<CRecognition*>(pParameter);
    ASSERT(pControl != nullptr);
    if (pControl == nullptr) return 0;
    CRecognitionWorker worker(*pControl);
    worker.Run();
    return 0;
}
