#pragma once
// A setting from the environment (MOXEL_CAMERA, MOXEL_FRAME_TIME, ...) for as
// long as the object lives; the old value, or its absence, comes back after.

#include <cstdlib>
#include <string>

class CEnvSetting {
public:
    CEnvSetting(const char* pszName, const std::string& strValue) : m_strName(pszName) {
        const char* psz = std::getenv(pszName);
        m_bHad = psz != nullptr;
        if (m_bHad) m_strOld = psz;
        setenv(pszName, strValue.c_str(), 1);
    }
    ~CEnvSetting() {
        if (m_bHad) setenv(m_strName.c_str(), m_strOld.c_str(), 1);
        else unsetenv(m_strName.c_str());
    }
    CEnvSetting(const CEnvSetting&) = delete;
    CEnvSetting& operator=(const CEnvSetting&) = delete;

private:
    std::string m_strName;
    bool m_bHad = false;
    std::string m_strOld;
};
