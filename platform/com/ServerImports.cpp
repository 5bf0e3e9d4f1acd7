// The calls an in-process server library takes from the program that loads
// it, as a server on the phone takes them from the system's libraries. The
// table keeps each of them linked into every program that uses COM (which
// exports its symbols), so that loading a server never fails for a call the
// program happened not to use itself. A server needing a call missing here
// fails to load with its name on standard error.

#include "base/Assert.h"
#include "base/Utf.h"
#include "platform/com/Com.h"
#include "platform/com/Guid.h"
#include "platform/com/OleAuto.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Module.h"
#include "platform/registry/Registry.h"

#include <string_view>

extern const void* const g_pServerImports[];

const void* const g_pServerImports[] = {
    // Kernel.
    reinterpret_cast<const void*>(&GetLastError),
    reinterpret_cast<const void*>(&SetLastError),
    reinterpret_cast<const void*>(&CloseHandle),
    reinterpret_cast<const void*>(&CreateEventW),
    reinterpret_cast<const void*>(&EventModify),
    reinterpret_cast<const void*>(&SetEvent),
    reinterpret_cast<const void*>(&ResetEvent),
    reinterpret_cast<const void*>(&WaitForSingleObject),
    reinterpret_cast<const void*>(&WaitForMultipleObjects),
    reinterpret_cast<const void*>(&InitializeCriticalSection),
    reinterpret_cast<const void*>(&DeleteCriticalSection),
    reinterpret_cast<const void*>(&EnterCriticalSection),
    reinterpret_cast<const void*>(&LeaveCriticalSection),
    reinterpret_cast<const void*>(&Sleep),
    reinterpret_cast<const void*>(&GetTickCount),
    reinterpret_cast<const void*>(&ModuleOfAddress),
    reinterpret_cast<const void*>(&GetModuleFileNameW),
    // Registry.
    reinterpret_cast<const void*>(&RegOpenKeyExW),
    reinterpret_cast<const void*>(&RegCreateKeyExW),
    reinterpret_cast<const void*>(&RegCloseKey),
    reinterpret_cast<const void*>(&RegQueryValueExW),
    reinterpret_cast<const void*>(&RegSetValueExW),
    reinterpret_cast<const void*>(&RegDeleteValueW),
    reinterpret_cast<const void*>(&RegDeleteTreeW),
    // COM and automation.
    reinterpret_cast<const void*>(&CoInitializeEx),
    reinterpret_cast<const void*>(&CoUninitialize),
    reinterpret_cast<const void*>(&CoGetClassObject),
    reinterpret_cast<const void*>(&CoCreateInstance),
    reinterpret_cast<const void*>(&CoFreeUnusedLibraries),
    reinterpret_cast<const void*>(&CoTaskMemAlloc),
    reinterpret_cast<const void*>(&CoTaskMemFree),
    reinterpret_cast<const void*>(&StringFromGUID2),
    reinterpret_cast<const void*>(&CLSIDFromString),
    reinterpret_cast<const void*>(&GuidString),
    reinterpret_cast<const void*>(&SysAllocString),
    reinterpret_cast<const void*>(&SysAllocStringLen),
    reinterpret_cast<const void*>(&SysFreeString),
    reinterpret_cast<const void*>(&SysStringLen),
    reinterpret_cast<const void*>(&VariantInit),
    reinterpret_cast<const void*>(&VariantClear),
    reinterpret_cast<const void*>(&VariantCopy),
    // Assertions and text.
    reinterpret_cast<const void*>(&ReportAssertion),
    reinterpret_cast<const void*>(static_cast<std::string (*)(std::u16string_view)>(&Utf16ToUtf8Lossy)),
    nullptr,
};
