#pragma once
// A fresh, empty device root for one test: MOXEL_DEVICE_ROOT points at a new
// temporary folder while the object lives, and the folder is removed after.

#include <filesystem>
#include <string>

class CTempDeviceRoot {
public:
    CTempDeviceRoot();
    ~CTempDeviceRoot();
    CTempDeviceRoot(const CTempDeviceRoot&) = delete;
    CTempDeviceRoot& operator=(const CTempDeviceRoot&) = delete;

    const std::filesystem::path& Path() const { return m_Path; }

private:
    std::filesystem::path m_Path;
    bool m_bHadPrevious = false;
    std::string m_strPrevious;
};
