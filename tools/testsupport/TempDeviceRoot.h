#pragma once
// A fresh device root for one test: a temporary folder that MOXEL_DEVICE_ROOT
// points to while the object lives, removed with everything in it afterwards.

#include <filesystem>
#include <string>

class CTempDeviceRoot {
public:
    CTempDeviceRoot();
    ~CTempDeviceRoot();
    CTempDeviceRoot(const CTempDeviceRoot&) = delete;
    CTempDeviceRoot& operator=(const CTempDeviceRoot&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The folder below the root, made when missing.
    std::filesystem::path MakeFolder(const std::string& strRelative) const;

private:
    std::filesystem::path m_path;
    std::string m_strPrevious;
    bool m_bHadPrevious = false;
};

// Reads a whole file; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);
