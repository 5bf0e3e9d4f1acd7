// The four exports of libkinemeter.so, the in-process COM server of the
// motion filter, over its one class template.

#include "kinemeter/Kinemeter.h"
#include "platform/dshow/ClassFactory.h"
#include "platform/kernel/Module.h"

namespace {

const CFactoryTemplate s_Templates[] = {
    {u"Kinemeter", &CLSID_Kinemeter, CKinemeter::CreateInstance, nullptr, &CKinemeter::s_sudFilter},
};
constexpr int s_nTemplates = sizeof s_Templates / sizeof s_Templates[0];

// The library's own module: the one holding this table.
HMODULE ThisModule() { return ModuleOfAddress(s_Templates); }

}  // namespace

extern "C" {

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) {
    return ServerGetClassObject(s_Templates, s_nTemplates, rclsid, riid, ppv);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return ServerCanUnloadNow(); }

__attribute__((visibility("default"))) HRESULT DllRegisterServer() {
    return ServerRegister(ThisModule(), s_Templates, s_nTemplates, true);
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
    return ServerRegister(ThisModule(), s_Templates, s_nTemplates, false);
}

}  // extern "C"
