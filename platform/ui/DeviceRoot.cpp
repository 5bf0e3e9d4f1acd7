/*
 * Picks the device's root folder from the first of three environment variables that is set and not
 * empty, without checking or creating the folder.
 */
#include "platform/ui/DeviceRoot.h"

#include <cstdlib>

namespace ui {

std::filesystem::path DeviceRootPath() {
    if (const char* psz = std::getenv("MOXEL_DEVICE_ROOT"); psz && *psz) return psz;
    if (const char* psz = std::getenv("XDG_DATA_HOME"); psz && *psz)
        return std::filesystem::path(psz) / "moxel" / "device";
    if (const char* psz = std::getenv("HOME"); psz && *psz)
        return std::filesystem::path(psz) / ".local" / "share" / "moxel" / "device";
    // A relative path, so the result then depends on the current directory.
    return std::filesystem::path("moxel-device");
}

}  // namespace ui
