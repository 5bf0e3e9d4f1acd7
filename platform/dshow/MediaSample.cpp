/*
 * Implements a reference-counted sample that owns its byte buffer, and the pool that hands such
 * samples out again. The pool keeps one reference to each sample it made, so a count of 1 means
 * free and more means somebody still uses it. GetSample readies a free or new sample and adds the
 * caller's reference; the matching Release makes the sample free again without a call to the pool.
 */
#include "platform/dshow/MediaSample.h"

#include <new>

CMediaSample::CMediaSample(LONG cbBuffer) { Reserve(cbBuffer); }

HRESULT CMediaSample::QueryInterface(REFIID riid, void** ppv) {
    if (ppv == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IMediaSample) {
        *ppv = static_cast<IMediaSample*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG CMediaSample::AddRef() { return m_nRef.fetch_add(1) + 1; }

ULONG CMediaSample::Release() {
    ULONG nRef = m_nRef.fetch_sub(1) - 1;
    if (nRef == 0) delete this;
    return nRef;
}

HRESULT CMediaSample::GetPointer(BYTE** ppBuffer) {
    if (ppBuffer == nullptr) return E_POINTER;
    *ppBuffer = m_vBuffer.data();
    return S_OK;
}

LONG CMediaSample::GetSize() { return static_cast<LONG>(m_vBuffer.size()); }

HRESULT CMediaSample::GetTime(REFERENCE_TIME* ptStart, REFERENCE_TIME* ptEnd) {
    if (ptStart == nullptr || ptEnd == nullptr) return E_POINTER;
    if (!m_bTimeSet) return VFW_E_WRONG_STATE;
    *ptStart = m_tStart;
    *ptEnd = m_tEnd;
    return S_OK;
}

// Both pointers are needed to set a time; leaving out either one clears it, and GetTime then
// fails.
HRESULT CMediaSample::SetTime(REFERENCE_TIME* ptStart, REFERENCE_TIME* ptEnd) {
    m_bTimeSet = ptStart != nullptr && ptEnd != nullptr;
    if (m_bTimeSet) {
        m_tStart = *ptStart;
        m_tEnd = *ptEnd;
    }
    return S_OK;
}

LONG CMediaSample::GetActualDataLength() { return m_nActual; }

HRESULT CMediaSample::SetActualDataLength(LONG nLength) {
    if (nLength < 0 || nLength > GetSize()) return E_INVALIDARG;
    m_nActual = nLength;
    return S_OK;
}

bool CMediaSample::Reserve(LONG cb) {
    if (cb <= GetSize()) return true;
    try {
        m_vBuffer.resize(static_cast<std::size_t>(cb));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Drops only the pool's own reference, so a sample still held downstream lives on until its last
// holder releases it.
CSamplePool::~CSamplePool() {
    for (CMediaSample* pSample : m_vSamples) pSample->Release();
}

IMediaSample* CSamplePool::GetSample(LONG cb) {
    if (cb < 0) return nullptr;
    CMediaSample* pFree = nullptr;
    for (CMediaSample* pSample : m_vSamples)
        if (!pSample->IsShared()) {
            pFree = pSample;
            break;
        }
    if (pFree == nullptr) {
        if (m_vSamples.size() >= kMaxSamples) return nullptr;
        pFree = new (std::nothrow) CMediaSample(cb);
        if (pFree == nullptr) return nullptr;
        m_vSamples.push_back(pFree);
    }
    // Needed for new samples too, since the constructor cannot report a failed allocation. It has
    // to come before SetActualDataLength, which refuses lengths beyond the buffer.
    if (!pFree->Reserve(cb)) return nullptr;
    pFree->SetActualDataLength(cb);
    pFree->SetTime(nullptr, nullptr);
    pFree->AddRef();
    return pFree;
}
