#include "tools/testsupport/TempDeviceRoot.h"

#include <cstdlib>
#include <system_error>

CTempDeviceRoot::CTempDeviceRoot() {
    if (const char* psz = std::getenv("MOXEL_DEVICE_ROOT")) {
        m_bHadPrevious = true;
        m_strPrevious = psz;
    }
    std::error_code error;
    std::string strTemplate = (std::filesystem::temp_directory_path(error) / "moxel-device-XXXXXX").string();
    if (::mkdtemp(strTemplate.data()) != nullptr) m_Path = strTemplate;
    ::setenv("MOXEL_DEVICE_ROOT", m_Path.c_str(), 1);
}

CTempDeviceRoot::~CTempDeviceRoot() {
    if (m_bHadPrevious) {
        ::setenv("MOXEL_DEVICE_ROOT", m_strPrevious.c_str(), 1);
    } else {
        ::unsetenv("MOXEL_DEVICE_ROOT");
    }
    std::error_code error;
    if (!m_Path.empty()) std::filesystem::remove_all(m_Path, error);
}
