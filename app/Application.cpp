#include "app/Application.h"

#include "app/Settings.h"

CApplication::CApplication() {
    DWORD dwFirstRun = 0;
    ESettingRead read = ReadSetting(s_pszFirstRun, &dwFirstRun);
    if (read == ESettingRead::NoKey) return;
    m_bFirstRun = read == ESettingRead::Absent || dwFirstRun != 0;
    WriteSetting(s_pszFirstRun, 0);
}
