// The built-in classes of the filter graph, registered with COM while the
// program starts. This file is linked whole into every program that uses the
// graph (see CMakeLists.txt), since nothing refers to it by name.

#include "platform/dshow/CaptureGraphBuilder.h"
#include "platform/dshow/FilterGraphImpl.h"
#include "platform/dshow/FilterMapper.h"
#include "platform/dshow/GrayscaleFilter.h"
#include "platform/dshow/Rgb565Converter.h"
#include "platform/dshow/VideoCaptureFilter.h"
#include "platform/dshow/VideoRenderer.h"

#include <new>

namespace {

template <class TObject>
HRESULT CreateObject(IUnknown* pOuter, REFIID riid, void** ppv) {
    TObject* pObject = new (std::nothrow) TObject(pOuter);
    if (pObject == nullptr) return E_OUTOFMEMORY;
    pObject->NonDelegatingAddRef();
    HRESULT hr = pObject->NonDelegatingQueryInterface(riid, ppv);
    pObject->NonDelegatingRelease();
    return hr;
}

bool RegisterSystemClasses() {
    CoRegisterBuiltinClass(CLSID_FilterGraph, CreateObject<CFilterGraph>);
    CoRegisterBuiltinClass(CLSID_CaptureGraphBuilder, CreateObject<CCaptureGraphBuilder>);
    CoRegisterBuiltinClass(CLSID_FilterMapper2, CreateObject<CFilterMapper>);
    CoRegisterBuiltinClass(CLSID_VideoCapture, CreateObject<CVideoCaptureFilter>);
    CoRegisterBuiltinClass(CLSID_Rgb565Converter, CreateObject<CRgb565Converter>);
    CoRegisterBuiltinClass(CLSID_VideoRenderer, CreateObject<CVideoRenderer>);
    CoRegisterBuiltinClass(CLSID_GrayscaleFilter, CreateObject<CGrayscaleFilter>);
    return true;
}

[[maybe_unused]] const bool s_bRegistered = RegisterSystemClasses();

}  // namespace
