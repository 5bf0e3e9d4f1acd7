#pragma once
// The recognition worker: one background thread, RecognitionThread, that turns the
// camera picture into decoded barcodes for the whole life of the application.
//
// Each pass waits until scanning is allowed (m_hRunEvent) and the picture is at rest,
// copies the newest grayscale frame under the camera lock and scans it in the
// per-frame order of CFrameScan (QR first, then EAN). A success plays the scan sound
// (when m_bSound is set) and is handed to the user interface, which the worker
// waits for.
//
// The thread owns its frame buffer, binarizer and readers. It shares with other
// threads only this control block and the camera lock: the UI thread sets and
// clears m_hRunEvent, toggles m_bSound and sets m_hStopEvent once at exit.

#include <atomic>
#include <cstdint>
#include <string>

#include "base/Types.h"
#include "recognition/FrameReaders.h"
#include "recognition/FrameSource.h"

class CRecognition {
public:
    // Creates both events: m_hStopEvent auto-reset and clear, m_hRunEvent manual-
    // reset and set. m_bSound starts as 1.
    CRecognition();
    // Saves "Sound", then Exit().
    ~CRecognition();
    CRecognition(const CRecognition&) = delete;
    CRecognition& operator=(const CRecognition&) = delete;

    // Reads "Sound" into m_bSound (start-up, before the worker starts).
    void LoadSound();
    // Writes m_bSound as "Sound" (at exit), once LoadSound has read it: a run
    // that ended before reading it (a failed start-up) leaves the stored value.
    void SaveSound() const;

    // Ends the worker: sets the stop event and waits for the thread at most
    // kExitWaitMs (a thread still busy, e.g. waiting for the user interface to take
    // a result, is abandoned); then closes the handles. Runs once.
    void Exit();

    // Longest wait for the worker at exit.
    static constexpr DWORD kExitWaitMs = 5000;

    HANDLE m_hThread = nullptr;
    HANDLE m_hStopEvent = nullptr;
    HANDLE m_hRunEvent = nullptr;
    std::atomic<std::uint8_t> m_bSound{1};
    // Debugging request: the worker writes the next binary image to m_strDumpPath
    // and clears the flag. No command sets it.
    std::atomic<std::uint8_t> m_bDumpBinarized{0};

    // Where the frames come from; null while there is no capture graph (every pass
    // is then frameless). Set before the thread starts.
    IFrameSource* m_pFrameSource = nullptr;
    // The readers to use instead of the thread's own (tests); set before the thread
    // starts. The thread does not own them.
    IFrameReaders* m_pReaders = nullptr;
    std::string m_strDumpPath = "binarized.bmp";

private:
    bool m_bSoundLoaded = false;
};

// The application's control block, one of the program's global objects.
extern CRecognition g_Recognition;

// The thread procedure; pParameter is the CRecognition. Returns 0.
DWORD RecognitionThread(LPVOID pParameter);
