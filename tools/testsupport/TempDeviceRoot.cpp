/*
 * Points MOXEL_DEVICE_ROOT at a new temporary folder in the constructor and puts the earlier state
 * back in the destructor. The variable belongs to the whole process, so nested objects must end in
 * reverse order.
 */
#include "tools/testsupport/TempDeviceRoot.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

CTempDeviceRoot::CTempDeviceRoot() {
    std::string strTemplate = (std::filesystem::temp_directory_path() / "moxel-device-XXXXXX").string();
    // mkdtemp writes the final name over the XXXXXX in place, so it needs a writable,
    // null-terminated buffer.
    std::vector<char> vName(strTemplate.begin(), strTemplate.end());
    vName.push_back('\0');
    if (::mkdtemp(vName.data()) != nullptr) m_path = vName.data();
    if (const char* pszPrevious = std::getenv("MOXEL_DEVICE_ROOT")) {
        // Tells a variable that was set but empty from one that was not set.
        m_bHadPrevious = true;
        m_strPrevious = pszPrevious;
    }
    ::setenv("MOXEL_DEVICE_ROOT", m_path.c_str(), 1);
}

CTempDeviceRoot::~CTempDeviceRoot() {
    if (m_bHadPrevious)
        ::setenv("MOXEL_DEVICE_ROOT", m_strPrevious.c_str(), 1);
    else
        ::unsetenv("MOXEL_DEVICE_ROOT");
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
}

std::filesystem::path CTempDeviceRoot::MakeFolder(const std::string& strRelative) const {
    const std::filesystem::path folder = m_path / strRelative;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}
