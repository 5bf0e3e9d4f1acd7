#include "app/Application.h"

#include "app/FirstRun.h"

CApplication::CApplication() : m_bFirstRun(ReadAndResetFirstRun()) {}
