#pragma once
// The names of the media GUIDs this platform knows ("MEDIASUBTYPE_YV12"),
// for logs and traces.

#include "platform/com/Com.h"

// "GUID_NULL" for the null GUID and "Unknown GUID Name" for one without a name.
const char* GetGuidName(REFGUID rguid);
