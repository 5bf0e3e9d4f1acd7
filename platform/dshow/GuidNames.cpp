/*
 * Finds a readable name for a media GUID by searching a fixed table from its start.
 */
#include "platform/dshow/GuidNames.h"

#include "platform/dshow/CaptureControl.h"
#include "platform/dshow/MediaType.h"

namespace {

struct CGuidName {
    const GUID* m_pGuid;
    const char* m_pszName;
};

const CGuidName s_GuidNames[] = {
    {&MEDIATYPE_Video, "MEDIATYPE_Video"},
    {&MEDIASUBTYPE_RGB565, "MEDIASUBTYPE_RGB565"},
    {&MEDIASUBTYPE_RGB555, "MEDIASUBTYPE_RGB555"},
    {&MEDIASUBTYPE_RGB24, "MEDIASUBTYPE_RGB24"},
    {&MEDIASUBTYPE_RGB32, "MEDIASUBTYPE_RGB32"},
    {&MEDIASUBTYPE_YUY2, "MEDIASUBTYPE_YUY2"},
    {&MEDIASUBTYPE_YV12, "MEDIASUBTYPE_YV12"},
    {&FORMAT_VideoInfo, "FORMAT_VideoInfo"},
    {&PIN_CATEGORY_CAPTURE, "PIN_CATEGORY_CAPTURE"},
    {&PIN_CATEGORY_PREVIEW, "PIN_CATEGORY_PREVIEW"},
};

}  // namespace

const char* GetGuidName(REFGUID rguid) {
    // The null GUID has no row in the table, so it is answered before the search.
    if (rguid == GUID_NULL) return "GUID_NULL";
    for (const CGuidName& entry : s_GuidNames)
        if (*entry.m_pGuid == rguid) return entry.m_pszName;
    // The result is a string literal on every path, so callers never get null and must not free
    // it.
    return "Unknown GUID Name";
}
