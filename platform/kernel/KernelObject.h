#pragma once
// The handle table, for platform modules that hand out handles of their own
// kinds (a power-notification request, a device search) and want CloseHandle
// and the stale-handle checks to work on them as on events and threads.

#include "base/Types.h"

#include <memory>

class CWaitable;

// Base of every object behind a handle. Its destructor runs when the last
// handle is closed and no call uses it any longer, on whichever thread that is.
class CKernelObject {
public:
    virtual ~CKernelObject() = default;
    // What a wait on the handle waits for; objects of other modules are not
    // waitable and a wait on them fails with ERROR_INVALID_HANDLE.
    virtual CWaitable* GetWaitable() { return nullptr; }
};

// Enters the object and returns its new handle, or NULL when pObject is null.
HANDLE InsertKernelObject(std::shared_ptr<CKernelObject> pObject);

// The object behind an open handle, or null for a closed or unknown handle.
std::shared_ptr<CKernelObject> LookupKernelObject(HANDLE hObject);

// The object behind hObject if it is a T, else null.
template <class T>
std::shared_ptr<T> LookupKernelObjectAs(HANDLE hObject) {
    return std::dynamic_pointer_cast<T>(LookupKernelObject(hObject));
}
