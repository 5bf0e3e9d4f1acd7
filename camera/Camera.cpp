#include "camera/Camera.h"

#include "base/Assert.h"
#include "net/Log.h"
#include "settings/Settings.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

// A phone camera's preview format, for the blank picture.
constexpr int kBlankWidth = 176;
constexpr int kBlankHeight = 144;
constexpr std::string_view kFramesPrefix = "frames:";

// MOXEL_FRAME_TIME in milliseconds; the default when unset or not a number.
DWORD DisplayTimeSetting() {
    const char* psz = std::getenv("MOXEL_FRAME_TIME");
    if (psz == nullptr || *psz == '\0') return CPictureSequence::kDefaultDisplayMs;
    char* pEnd = nullptr;
    unsigned long n = std::strtoul(psz, &pEnd, 10);
    constexpr unsigned long kMaxDisplayMs = 24UL * 3600 * 1000;
    if (*pEnd != '\0' || n == 0 || n > kMaxDisplayMs) return CPictureSequence::kDefaultDisplayMs;
    return static_cast<DWORD>(n);
}

}  // namespace

CCamera::CCamera() {
    InitializeCriticalSection(&m_csCamera);
    // FIXME: COM is initialised here (CoInitializeEx on the user-interface
    // thread) once the capture graph is built from COM objects.
}

CCamera::~CCamera() {
    ReleaseAndSave();
    DeleteCriticalSection(&m_csCamera);
}

bool CCamera::Start() {
    if (m_bStarted) {
        Trace("Camera already initialized");
        return false;
    }
    if (!BuildGraph()) {
        g_Log.Record("ERROR", "Couldn't create graph");
        return false;
    }
    EnterCriticalSection(&m_csCamera);
    // The pictures of the source have no camera control: neither focus nor zoom.
    g_Log.Record("CanFocus", "false");
    g_Log.Record("CanZoom", "false");
    LoadMacro();
    m_bStarted = true;
    LeaveCriticalSection(&m_csCamera);
    return true;
}

void CCamera::Restart() {
    if (m_bStarted && BuildGraph()) ApplyFocusAndZoom();
}

void CCamera::SetMacro(bool bMacro) {
    EnterCriticalSection(&m_csCamera);
    m_bMacro = bMacro;
    if (HasFocusRange()) ApplyFocusAndZoom();
    LeaveCriticalSection(&m_csCamera);
}

bool CCamera::HasFocusRange() {
    EnterCriticalSection(&m_csCamera);
    bool bRange = m_bGraph && m_nFocusMax > 0;
    LeaveCriticalSection(&m_csCamera);
    return bRange;
}

void CCamera::ApplyFocusAndZoom() {
    // FIXME: focus and zoom reach the camera control once a camera device has
    // one; the picture source has none.
}

void CCamera::LoadMacro() {
    bool bMacro = false;
    if (!ReadBoolSetting(s_pszMacro, false, &bMacro)) {
        Trace("Couldn't open registry key");
        return;
    }
    m_bMacroLoaded = true;
    SetMacro(bMacro);
}

void CCamera::Release() {
    EnterCriticalSection(&m_csCamera);
    m_Preview.Destroy();
    m_bGraph = false;
    LeaveCriticalSection(&m_csCamera);
}

void CCamera::ReleaseAndSave() {
    EnterCriticalSection(&m_csCamera);
    if (m_bMacroLoaded && !WriteBoolSetting(s_pszMacro, m_bMacro)) Trace("Couldn't open registry key");
    Release();
    LeaveCriticalSection(&m_csCamera);
}

bool CCamera::OpenSource() {
    if (m_pSource) return true;
    const char* pszSetting = std::getenv("MOXEL_CAMERA");
    std::string_view setting = pszSetting != nullptr ? pszSetting : "";
    auto pSource = std::make_unique<CPictureSequence>();
    pSource->SetDisplayTime(DisplayTimeSetting());
    if (setting.empty()) {
        // FIXME: the synthetic scene with sample codes becomes the default camera;
        // until then an empty grey picture stands in.
        pSource->OpenBlank(kBlankWidth, kBlankHeight);
    } else if (setting.substr(0, kFramesPrefix.size()) == kFramesPrefix) {
        std::string strError;
        if (!pSource->OpenFolder(std::string(setting.substr(kFramesPrefix.size())), strError)) {
            std::fprintf(stderr, "moxel: MOXEL_CAMERA: %s\n", strError.c_str());
            return false;
        }
    } else {
        // "none", and any camera this build does not know, is no camera at all.
        if (setting != "none") std::fprintf(stderr, "moxel: MOXEL_CAMERA: no camera \"%s\"\n", pszSetting);
        return false;
    }
    m_pSource = std::move(pSource);
    return true;
}

bool CCamera::BuildGraph() {
    EnterCriticalSection(&m_csCamera);
    bool bBuilt = m_bGraph;
    if (bBuilt) Trace("Graph already created, returning");
    if (!bBuilt && OpenSource()) {
        int nIndex = 0;
        if (const CLuminanceImage* pPicture = m_pSource->CurrentPicture(&nIndex)) {
            m_nFrameWidth = pPicture->m_nWidth;
            m_nFrameHeight = pPicture->m_nHeight;
        }
        m_Preview.Create(m_hWndPreviewOwner, [this](int* pnIndex) { return CurrentPicture(pnIndex); });
        m_bGraph = bBuilt = true;
    }
    // Without a camera nothing was made; the release still saves the mode.
    if (!bBuilt) ReleaseAndSave();
    LeaveCriticalSection(&m_csCamera);
    return bBuilt;
}

const CLuminanceImage* CCamera::CurrentPicture(int* pnIndex) {
    EnterCriticalSection(&m_csCamera);
    const CLuminanceImage* pPicture = m_pSource ? m_pSource->CurrentPicture(pnIndex) : nullptr;
    LeaveCriticalSection(&m_csCamera);
    return pPicture;
}

void CCamera::GetFrameSize(int* pnWidth, int* pnHeight) {
    *pnWidth = m_nFrameWidth;
    *pnHeight = m_nFrameHeight;
}

HRESULT CCamera::WaitForFrame() {
    // Without a graph there is no motion filter to wait on.
    if (!m_bGraph || !m_pSource) return E_FAIL;
    m_pSource->WaitForFrame();
    return S_OK;
}

HRESULT CCamera::GetFrame(BYTE* pBuffer) {
    if (!m_bGraph || !m_pSource || pBuffer == nullptr) return E_FAIL;
    int nIndex = 0;
    const CLuminanceImage* pPicture = m_pSource->CurrentPicture(&nIndex);
    if (pPicture == nullptr) return E_FAIL;
    // A new picture of another size: the worker sees the new size next time and
    // takes the frame then.
    if (pPicture->m_nWidth != m_nFrameWidth || pPicture->m_nHeight != m_nFrameHeight) {
        m_nFrameWidth = pPicture->m_nWidth;
        m_nFrameHeight = pPicture->m_nHeight;
        return E_FAIL;
    }
    std::copy(pPicture->m_vPixels.begin(), pPicture->m_vPixels.end(), pBuffer);
    return S_OK;
}
