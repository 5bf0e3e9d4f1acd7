#include "recognition/Recognition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "platform/device/Sound.h"
#include "platform/image/ImageFile.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/KernelTesting.h"
#include "platform/registry/Registry.h"
#include "settings/Settings.h"
#include "recognition/ScanResult.h"
#include "qr/QRCode.h"
#include "recognition/Binarizer.h"
#include "tools/testsupport/Corpus.h"
#include "tools/testsupport/Poll.h"
#include "tools/testsupport/TempDeviceRoot.h"

namespace {

constexpr DWORD kThreadEndLimitMs = 5000;

struct CFrame {
    std::vector<std::uint8_t> m_vPixels;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

// Squares on a ramp of light: the global and the local binarization differ on it.
CFrame UnevenlyLitFrame(int nWidth, int nHeight) {
    CFrame frame{std::vector<std::uint8_t>(static_cast<std::size_t>(nWidth) * nHeight), nWidth, nHeight};
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x) {
            int nBase = 40 + (175 * x) / (nWidth - 1);
            bool bDark = ((x / 8) + (y / 8)) % 2 == 0;
            frame.m_vPixels[static_cast<std::size_t>(y) * nWidth + x] = static_cast<std::uint8_t>(bDark ? nBase - 40 : nBase + 40);
        }
    return frame;
}

std::vector<std::uint8_t> Binarized(const CFrame& frame, bool bGlobal) {
    CBinarizer binarizer;
    binarizer.Binarize(frame.m_vPixels.data(), frame.m_nWidth, frame.m_nHeight, true);
    const std::uint8_t* pImage = binarizer.Binarize(frame.m_vPixels.data(), frame.m_nWidth, frame.m_nHeight, bGlobal);
    return {pImage, pImage + frame.m_vPixels.size()};
}

// The capture graph's side: a motion filter that lets one frame through per
// ReleaseStillFrame, and a grayscale filter that copies the frame set last.
class CTestFrameSource final : public IFrameSource {
public:
    CTestFrameSource() {
        InitializeCriticalSection(&m_csCamera);
        m_hStillEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        m_hReleaseAll = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~CTestFrameSource() override {
        CloseHandle(m_hStillEvent);
        CloseHandle(m_hReleaseAll);
        DeleteCriticalSection(&m_csCamera);
    }

    // A graph (re)built with this frame size: under the camera lock, as the camera
    // does it, so it waits while the worker holds the lock.
    void SetFrame(const CFrame& frame) {
        EnterCriticalSection(&m_csCamera);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_frame = frame;
        }
        LeaveCriticalSection(&m_csCamera);
    }
    // A rebuild that gets the lock as soon as the worker lets go of it.
    void SetFrameAfterUnlock(const CFrame& frame) { Queue(frame, &m_bSwitchOnUnlock); }
    // A rebuild between the worker's unlocked size read and its locked check.
    void SetFrameBeforeNextLock(const CFrame& frame) { Queue(frame, &m_bSwitchOnLock); }
    void ReleaseStillFrame() { SetEvent(m_hStillEvent); }
    // Lets the worker through every wait from now on, so that it can see a stop.
    void ReleaseAll() { SetEvent(m_hReleaseAll); }

    void GetFrameSize(int* pnWidth, int* pnHeight) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        ++m_nSizeReads;
        *pnWidth = m_frame.m_nWidth;
        *pnHeight = m_frame.m_nHeight;
    }
    void LockCamera() override {
        EnterCriticalSection(&m_csCamera);
        ++m_nLocks;
        SwitchIfQueued(&m_bSwitchOnLock);
    }
    void UnlockCamera() override {
        SwitchIfQueued(&m_bSwitchOnUnlock);
        LeaveCriticalSection(&m_csCamera);
    }
    // True once the worker is blocked in its wait number nWait for a frame at rest.
    bool IsWaitingForFrame(int nWait) const {
        return m_nWaits == nWait && GetWaiterCountForTesting(m_hStillEvent) == 1;
    }
    HRESULT WaitForFrame() override {
        ++m_nWaits;
        const HANDLE pEvents[2] = {m_hStillEvent, m_hReleaseAll};
        DWORD dwResult = WaitForMultipleObjects(2, pEvents, FALSE, kWaitLimitMs);
        return dwResult == WAIT_OBJECT_0 || dwResult == WAIT_OBJECT_0 + 1 ? S_OK : E_FAIL;
    }
    HRESULT GetFrame(BYTE* pBuffer) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::copy(m_frame.m_vPixels.begin(), m_frame.m_vPixels.end(), pBuffer);
        return S_OK;
    }

    std::atomic<int> m_nSizeReads{0};
    std::atomic<int> m_nLocks{0};
    std::atomic<int> m_nWaits{0};

private:
    void Queue(const CFrame& frame, bool* pbWhen) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_nextFrame = frame;
        *pbWhen = true;
    }
    void SwitchIfQueued(bool* pbWhen) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (*pbWhen) m_frame = m_nextFrame;
        *pbWhen = false;
    }

    // A worker left waiting by a failing test gets out on its own.
    static constexpr DWORD kWaitLimitMs = 20000;

    CRITICAL_SECTION m_csCamera;
    HANDLE m_hStillEvent = nullptr;
    HANDLE m_hReleaseAll = nullptr;
    std::mutex m_mutex;
    CFrame m_frame;
    CFrame m_nextFrame;
    bool m_bSwitchOnLock = false;
    bool m_bSwitchOnUnlock = false;
};

// What a QR reader and an EAN decoder would answer, scripted per pass, with a record
// of what they were given.
class CTestReaders final : public IFrameReaders, public IFrameScanReaders {
public:
    struct CRead {
        std::vector<std::uint8_t> m_vBinarized;
        int m_nWidth;
        int m_nHeight;
    };

    // The answers of the first QR reading of a pass; a second one finds nothing.
    std::int32_t m_nFirstState = QRS_NO_PATTERNS;
    bool m_bFirstDecodes = false;
    bool m_bEANDecodes = false;

    bool ReadQR(const std::uint8_t*, const std::uint8_t* pImgBinarized, int nWidth, int nHeight) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        bool bFirst = m_nReadsThisPass++ == 0;
        m_vReads.push_back({{pImgBinarized, pImgBinarized + static_cast<std::size_t>(nWidth) * nHeight}, nWidth, nHeight});
        m_nState = bFirst ? m_nFirstState : QRS_NO_PATTERNS;
        return bFirst && m_bFirstDecodes;
    }
    std::int32_t GetQRState() const override { return m_nState; }
    IFrameScanReaders& ScanReaders() override { return *this; }
    void ReportQR() override {
        ++m_nQRReports;
        m_nSoundsAtReport = static_cast<int>(GetPlayedSounds().size());
        EndPass();
    }
    bool ScanEAN(const std::uint8_t*, int, int) override {
        ++m_nEANScans;
        if (!m_bEANDecodes) EndPass();
        return m_bEANDecodes;
    }
    void ReportEAN() override {
        ++m_nEANReports;
        m_nSoundsAtReport = static_cast<int>(GetPlayedSounds().size());
        EndPass();
    }

    std::vector<CRead> Reads() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_vReads;
    }

    std::atomic<int> m_nPasses{0};
    std::atomic<int> m_nQRReports{0};
    std::atomic<int> m_nEANScans{0};
    std::atomic<int> m_nEANReports{0};
    std::atomic<int> m_nSoundsAtReport{-1};  // sounds played when the last result was handed on

private:
    void EndPass() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_nReadsThisPass = 0;
        }
        ++m_nPasses;
    }

    std::mutex m_mutex;
    std::vector<CRead> m_vReads;
    int m_nReadsThisPass = 0;
    std::int32_t m_nState = QRS_NO_PATTERNS;
};

class RecognitionTest : public testing::Test {
protected:
    RecognitionTest() {
        m_control.m_pFrameSource = &m_source;
        m_control.m_pReaders = &m_readers;
    }
    ~RecognitionTest() override {
        // Whatever the test left, the worker must end.
        if (m_control.m_hThread != nullptr) StopWorker();
    }

    void StartWorker() {
        m_control.m_hThread = CreateThread(nullptr, 0, RecognitionThread, &m_control, 0, nullptr);
        ASSERT_NE(m_control.m_hThread, nullptr);
    }
    void StopWorker() {
        SetEvent(m_control.m_hStopEvent);
        m_source.ReleaseAll();
        EXPECT_EQ(WaitForSingleObject(m_control.m_hThread, kThreadEndLimitMs), WAIT_OBJECT_0)
            << "the worker did not end";
        m_control.Exit();
    }
    // Lets one frame at rest through and waits until the worker has finished with it.
    void RunOnePass() {
        int nBefore = m_readers.m_nPasses;
        m_source.ReleaseStillFrame();
        ASSERT_TRUE(PollUntil([&] { return m_readers.m_nPasses > nBefore; })) << "no pass ended";
    }
    // The same, waiting until the worker is back in its wait for the next frame, so
    // that everything the pass does after its last reading is done too.
    void RunWholePass() {
        const int nWait = m_source.m_nWaits;
        ASSERT_TRUE(PollUntil([&] { return m_source.IsWaitingForFrame(nWait); })) << "the worker is not waiting";
        m_source.ReleaseStillFrame();
        ASSERT_TRUE(PollUntil([&] { return m_source.IsWaitingForFrame(nWait + 1); })) << "no pass ended";
    }

    // First, so that every control block saves its "Sound" into an empty root.
    CTempDeviceRoot m_root;
    CTestFrameSource m_source;
    CTestReaders m_readers;
    CRecognition m_control;
};

TEST_F(RecognitionTest, StopEndsTheThreadWithoutFetchingAFrame) {
    struct Case {
        const char* pszName;
        bool bPaused;
    } cases[] = {{"stop while paused", true}, {"stop and run both set", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CRecognition control;
        control.m_pFrameSource = &m_source;
        control.m_pReaders = &m_readers;
        if (c.bPaused) {
            ResetEvent(control.m_hRunEvent);
        } else {
            SetEvent(control.m_hStopEvent);
        }
        control.m_hThread = CreateThread(nullptr, 0, RecognitionThread, &control, 0, nullptr);
        ASSERT_NE(control.m_hThread, nullptr);
        if (c.bPaused) {
            ASSERT_TRUE(PollUntil([&] { return GetWaiterCountForTesting(control.m_hStopEvent) == 1; }));
            SetEvent(control.m_hStopEvent);
        }
        EXPECT_EQ(WaitForSingleObject(control.m_hThread, kThreadEndLimitMs), WAIT_OBJECT_0);
        EXPECT_EQ(m_source.m_nSizeReads, 0);
        EXPECT_EQ(m_source.m_nWaits, 0);
        control.Exit();
    }
}

TEST_F(RecognitionTest, PausedWorkerFetchesNothingUntilResumed) {
    m_source.SetFrame(UnevenlyLitFrame(176, 144));
    ResetEvent(m_control.m_hRunEvent);
    StartWorker();
    ASSERT_TRUE(PollUntil([&] { return GetWaiterCountForTesting(m_control.m_hRunEvent) == 1; }));
    EXPECT_EQ(m_source.m_nSizeReads, 0);
    SetEvent(m_control.m_hRunEvent);
    RunOnePass();
    EXPECT_EQ(m_readers.Reads().size(), 1u);
}

TEST_F(RecognitionTest, SecondReadingOnLocalBinarizationWhenPatternsGaveNoSymbol) {
    const CFrame frame = UnevenlyLitFrame(176, 144);
    const std::vector<std::uint8_t> vGlobal = Binarized(frame, true);
    const std::vector<std::uint8_t> vLocal = Binarized(frame, false);
    ASSERT_NE(vGlobal, vLocal);
    struct Case {
        const char* pszName;
        std::int32_t nState;
        std::size_t nReads;
    } cases[] = {
        {"finder patterns only", QRS_PATTERNS_ONLY, 2},
        {"no finder patterns", QRS_NO_PATTERNS, 1},
        {"symbol located but not decoded", QRS_LOCATED, 2},
    };
    m_source.SetFrame(frame);
    StartWorker();
    std::size_t nSeen = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_readers.m_nFirstState = c.nState;
        int nScans = m_readers.m_nEANScans;
        RunOnePass();
        std::vector<CTestReaders::CRead> vReads = m_readers.Reads();
        ASSERT_EQ(vReads.size(), nSeen + c.nReads);
        EXPECT_EQ(vReads[nSeen].m_vBinarized, vGlobal);
        if (c.nReads == 2) {
            EXPECT_EQ(vReads[nSeen + 1].m_vBinarized, vLocal);
        }
        EXPECT_EQ(m_readers.m_nEANScans, nScans + 1);
        nSeen = vReads.size();
    }
}

TEST_F(RecognitionTest, ResultsAreHandedOnAndQRComesFirst) {
    struct Case {
        const char* pszName;
        bool bQR;
        bool bEAN;
        bool bSound;
        int nQRReports;
        int nEANScans;
        int nEANReports;
    } cases[] = {
        {"QR with sound", true, false, true, 1, 0, 0},
        {"QR without sound", true, false, false, 1, 0, 0},
        {"EAN with sound", false, true, true, 0, 1, 1},
        {"EAN without sound", false, true, false, 0, 1, 1},
        {"both in the frame: QR only", true, true, true, 1, 0, 0},
        {"nothing", false, false, true, 0, 1, 0},
    };
    m_source.SetFrame(UnevenlyLitFrame(176, 144));
    StartWorker();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        m_readers.m_bFirstDecodes = c.bQR;
        m_readers.m_nFirstState = c.bQR ? QRS_LOCATED : QRS_NO_PATTERNS;
        m_readers.m_bEANDecodes = c.bEAN;
        m_control.m_bSound = c.bSound ? 1 : 0;
        int nQRReports = m_readers.m_nQRReports, nEANScans = m_readers.m_nEANScans;
        int nEANReports = m_readers.m_nEANReports;
        ClearPlayedSounds();
        RunOnePass();
        std::vector<CPlayedSound> vSounds = GetPlayedSounds();
        bool bFound = c.nQRReports + c.nEANReports > 0;
        ASSERT_EQ(vSounds.size(), bFound && c.bSound ? 1u : 0u);
        if (!vSounds.empty()) {
            EXPECT_EQ(vSounds[0].m_strSound, u"Windows\\msgbox.wav");
            EXPECT_EQ(vSounds[0].m_dwFlags, 0x22001u);
        }
        // The sound comes before the hand-off.
        if (bFound) {
            EXPECT_EQ(m_readers.m_nSoundsAtReport, c.bSound ? 1 : 0);
        }
        EXPECT_EQ(m_readers.m_nQRReports - nQRReports, c.nQRReports);
        EXPECT_EQ(m_readers.m_nEANScans - nEANScans, c.nEANScans);
        EXPECT_EQ(m_readers.m_nEANReports - nEANReports, c.nEANReports);
    }
}

TEST_F(RecognitionTest, FrameSizeChangeReallocatesEverything) {
    const CFrame small = UnevenlyLitFrame(176, 144);
    const CFrame large = UnevenlyLitFrame(320, 240);
    m_source.SetFrame(small);
    StartWorker();
    // Each step waits until the worker is blocked in its next wait for a frame, so
    // that it is known which pass a rebuild falls before.
    ASSERT_TRUE(PollUntil([&] { return m_source.IsWaitingForFrame(1); }));
    RunOnePass();
    ASSERT_TRUE(PollUntil([&] { return m_source.IsWaitingForFrame(2); }));
    m_source.SetFrameAfterUnlock(large);
    RunOnePass();  // still the small frame: the rebuild comes after this copy
    ASSERT_TRUE(PollUntil([&] { return m_source.IsWaitingForFrame(3); }));
    RunOnePass();
    ASSERT_TRUE(PollUntil([&] { return m_source.IsWaitingForFrame(4); }));
    // The next pass sees the large size without the lock and the small one under it:
    // it is frameless, and the pass after it takes the small frame.
    m_source.SetFrameBeforeNextLock(small);
    RunOnePass();
    RunOnePass();
    EXPECT_EQ(m_source.m_nLocks - m_source.m_nWaits, 1) << "one pass should have been frameless";

    std::vector<CTestReaders::CRead> vReads = m_readers.Reads();
    const CFrame* pExpected[] = {&small, &small, &large, &large, &small};
    ASSERT_EQ(vReads.size(), std::size(pExpected));
    for (std::size_t i = 0; i < vReads.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(vReads[i].m_nWidth, pExpected[i]->m_nWidth);
        EXPECT_EQ(vReads[i].m_nHeight, pExpected[i]->m_nHeight);
        EXPECT_EQ(vReads[i].m_vBinarized, Binarized(*pExpected[i], true));
    }
}

TEST_F(RecognitionTest, FramelessSourcesAreWaitedOut) {
    // No graph (0 x 0), then a frame too small for the binarizer: neither reaches
    // a reader, and the worker still stops.
    StartWorker();
    ASSERT_TRUE(PollUntil([&] { return m_source.m_nSizeReads >= 2; }));
    m_source.SetFrame({std::vector<std::uint8_t>(5 * 5, 100), 5, 5});
    m_source.ReleaseStillFrame();
    ASSERT_TRUE(PollUntil([&] { return m_source.m_nWaits >= 1; }));
    StopWorker();
    EXPECT_TRUE(m_readers.Reads().empty());
}

TEST_F(RecognitionTest, DumpRequestWritesTheBinaryImageOnce) {
    const CFrame frame = UnevenlyLitFrame(176, 144);
    const std::filesystem::path path = std::filesystem::path(testing::TempDir()) / "moxel_worker_dump.bmp";
    std::filesystem::remove(path);
    m_control.m_strDumpPath = path.string();
    m_control.m_bDumpBinarized = 1;
    m_readers.m_nFirstState = QRS_PATTERNS_ONLY;
    m_source.SetFrame(frame);
    StartWorker();
    ASSERT_TRUE(PollUntil([&] { return m_source.m_nWaits >= 1; }));
    RunWholePass();
    EXPECT_EQ(m_control.m_bDumpBinarized, 0);

    // The image as it stood after the second reading: the local binarization.
    std::ifstream file(path, std::ios::binary);
    std::vector<std::uint8_t> vFile{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_EQ(vFile.size(), frame.m_vPixels.size() + 62);
    std::vector<std::uint8_t> vLocal = Binarized(frame, false);
    for (std::size_t i = 0; i < vLocal.size(); ++i) ASSERT_EQ(vFile[62 + i], vLocal[i] == 0 ? 0 : 1) << i;

    std::filesystem::remove(path);
    RunWholePass();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// The settings key, as the installation makes it.
void CreateSettingsKey() {
    HKEY hKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, s_pszSettingsKey, 0, nullptr, 0, 0, nullptr, &hKey, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(hKey);
}

TEST(RecognitionSettingsTest, SoundIsReadAtStartAndWrittenAtExit) {
    struct Case {
        const char* pszName;
        bool bKey;
        long long nStored;  // -1: no value
        bool bLoad;  // false: the run ends before the setting is read
        std::uint8_t nBefore;
        std::uint8_t nLoaded;
        std::uint8_t nAtExit;
        long long nStoredAfter;  // -1: nothing written
    } cases[] = {
        {"no key: the value in memory stays, nothing is written", false, -1, true, 0, 0, 1, -1},
        {"key without value", true, -1, true, 0, 1, 0, 0},
        {"stored 0", true, 0, true, 1, 0, 1, 1},
        {"stored 7 counts as on", true, 7, true, 0, 1, 1, 1},
        {"a start-up that failed before the read keeps the stored value", true, 0, false, 1, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CTempDeviceRoot root;
        if (c.bKey) CreateSettingsKey();
        if (c.nStored >= 0) {
            ASSERT_TRUE(WriteSetting(s_pszSound, static_cast<DWORD>(c.nStored)));
        }
        {
            CRecognition control;
            control.m_bSound = c.nBefore;
            if (c.bLoad) control.LoadSound();
            EXPECT_EQ(control.m_bSound, c.nLoaded);
            control.m_bSound = c.nAtExit;
        }
        DWORD dwValue = 0;
        ESettingRead eRead = ReadSetting(s_pszSound, &dwValue);
        if (c.nStoredAfter < 0) {
            EXPECT_EQ(eRead, ESettingRead::NoKey);
        } else {
            ASSERT_EQ(eRead, ESettingRead::Value);
            EXPECT_EQ(dwValue, static_cast<DWORD>(c.nStoredAfter));
        }
    }
}

std::vector<CFrame> CorpusFrames(const std::string& strSet, std::size_t nLimit) {
    const std::string strDir = SharedDir() + "/corpus/synthetic";
    std::vector<CCorpusEntry> vEntries;
    std::string strError;
    EXPECT_TRUE(LoadManifest(strDir, vEntries, strError)) << strError;
    std::vector<CFrame> vFrames;
    for (const CCorpusEntry& entry : vEntries) {
        if (entry.m_strSet != strSet || vFrames.size() >= nLimit) continue;
        CLuminanceImage image;
        EXPECT_TRUE(LoadLuminanceImage(strDir + "/" + entry.m_strFile, &image, strError)) << strError;
        vFrames.push_back({std::move(image.m_vPixels), image.m_nWidth, image.m_nHeight});
    }
    return vFrames;
}

TEST_F(RecognitionTest, ProgramReadersHandScanResultsOn) {
    // The worker with its own QR reader and EAN decoder, on corpus frames one per
    // pass; every code read reaches the receiver of scan results.
    m_control.m_pReaders = nullptr;
    std::atomic<int> nItems{0};
    SetScanResultReceiver([&nItems](CTaggedData&) { ++nItems; });
    struct Case {
        const char* pszSet;
        std::vector<CFrame> vFrames;
        int nItems = 0;
    } cases[] = {{"qr-easy", CorpusFrames("qr-easy", 12)}, {"ean-easy", CorpusFrames("ean-easy", 12)}};
    std::vector<std::pair<Case*, const CFrame*>> vSequence;
    for (Case& c : cases) {
        ASSERT_FALSE(c.vFrames.empty()) << c.pszSet;
        for (const CFrame& frame : c.vFrames) vSequence.emplace_back(&c, &frame);
    }

    m_source.SetFrame(*vSequence[0].second);
    StartWorker();
    for (std::size_t k = 0; k < vSequence.size(); ++k) {
        ASSERT_TRUE(PollUntil([&] { return m_source.IsWaitingForFrame(static_cast<int>(k) + 1); }));
        // This pass reads the frame in place; the next one comes in as the worker
        // lets go of the camera lock.
        if (k + 1 < vSequence.size()) m_source.SetFrameAfterUnlock(*vSequence[k + 1].second);
        int nBefore = nItems;
        m_source.ReleaseStillFrame();
        ASSERT_TRUE(PollUntil([&] { return m_source.IsWaitingForFrame(static_cast<int>(k) + 2); }));
        vSequence[k].first->nItems += nItems - nBefore;
    }
    StopWorker();
    SetScanResultReceiver(nullptr);
    for (const Case& c : cases)
        EXPECT_GT(c.nItems * 2, static_cast<int>(c.vFrames.size())) << c.pszSet << ": " << c.nItems << " read";
}

}  // namespace
