#pragma once
// Where the device's file system lies on this machine: MOXEL_DEVICE_ROOT, or
// by default moxel/device under the user's XDG data directory. The window
// system needs it for the save dialog's folder and to find another running
// instance of the program on the same device.

#include <filesystem>

namespace ui {

std::filesystem::path DeviceRootPath();

}  // namespace ui
