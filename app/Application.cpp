/*
 * Fills the first-run flag during static initialisation, before WinMain is entered.
 */
#include "app/Application.h"

#include "settings/Settings.h"

CApplication::CApplication() : m_bFirstRun(ReadFirstRunAndReset()) {}
