/*
 * Turns sums of measured picture motion into three orientation flags. A timer started by
 * OnInitDialog drives CalibrationTick through OnMessage; each tick adds a reading and, once one
 * axis dominates, DecidePhase sets flags and advances the state. OnCommand makes the other
 * advances, from waiting to measuring, and UpdateControls fits the controls to the state. The left
 * move has to be decided first, because the down move is read on the axis that m_bSwapXY selects.
 */
#include "app/CalibrationDialog.h"

#include "app/res/Resource.h"
#include "camera/Camera.h"
#include "net/Log.h"
#include "platform/ui/MessageQueue.h"
#include "platform/ui/Window.h"

#include <cstdlib>
#include <string>

namespace {

constexpr int kWaitLeft = 0;
constexpr int kMeasureLeft = 1;
constexpr int kWaitDown = 2;
constexpr int kMeasureDown = 3;
constexpr int kDone = 4;

void Show(HWND hWnd, bool bVisible) {
    if (hWnd != nullptr) ShowWindow(hWnd, bVisible ? SW_SHOW : SW_HIDE);
}

// A blinking arrow: shown if it is hidden and hidden if it is shown.
void Blink(HWND hWnd) {
    if (hWnd != nullptr) ShowWindow(hWnd, IsWindowVisible(hWnd) ? SW_HIDE : SW_SHOW);
}

}  // namespace

CCalibrationDialog::CCalibrationDialog() : m_pCamera(&g_Camera) {}

int CCalibrationDialog::GetTemplateId() { return IDD_CALIBRATION; }

int CCalibrationDialog::GetMenuBarId() { return 0; }

bool CCalibrationDialog::OnInitDialog() {
    // The base makes no bar, as GetMenuBarId gives 0, so all three are made here. They must exist
    // before ArrangeControls, which subtracts the bar's height, and before UpdateControls, which
    // shows one of them. Returning false ends the dialog with -1.
    m_hBarNext = CreateSoftKeyBar(IDM_CALIBRATION_NEXT);
    m_hBarCancel = CreateSoftKeyBar(IDM_CALIBRATION_CANCEL);
    m_hBarOk = CreateSoftKeyBar(IDM_CALIBRATION_OK);
    if (m_hBarNext == nullptr || m_hBarCancel == nullptr || m_hBarOk == nullptr) return false;
    m_nState = kWaitLeft;
    ArrangeControls(false);
    UpdateControls();
    ResetReadings();
    m_nTimer = SetTimer(m_hWnd, kTimerId, kTickMs, nullptr);
    return true;
}

BOOL CCalibrationDialog::OnCommand(int nId, int /*nCode*/) {
    if (nId != static_cast<int>(ID_NEXT)) return 0;
    // The sums go on: a small motion before "Далее" still counts.
    if (m_nState == kWaitLeft) m_nState = kMeasureLeft;
    else if (m_nState == kWaitDown) m_nState = kMeasureDown;
    else return 0;
    UpdateControls();
    return 1;
}

void CCalibrationDialog::KillCalibrationTimer() {
    if (m_nTimer != 0) KillTimer(m_hWnd, m_nTimer);
    // Zero marks the timer as stopped, so OK after a finished calibration does not kill it twice.
    m_nTimer = 0;
}

void CCalibrationDialog::OnOK() { KillCalibrationTimer(); }

void CCalibrationDialog::OnCancel() { KillCalibrationTimer(); }

LRESULT CCalibrationDialog::OnMessage(UINT uMsg, WPARAM wParam, LPARAM /*lParam*/) {
    if (uMsg != WM_TIMER || wParam != kTimerId) return 0;
    CalibrationTick();
    return 1;
}

void CCalibrationDialog::ResetReadings() {
    m_nReadings = m_nSumX = m_nSumY = 0;
    // Without a motion filter the sums stay 0 and both ratios stay 1, so no phase is ever decided.
    if (IKinemeter* pMotion = m_pCamera->m_pMotion) pMotion->ResetMotion();
}

void CCalibrationDialog::CalibrationTick() {
    if (IKinemeter* pMotion = m_pCamera->m_pMotion) {
        std::int32_t x = 0, y = 0;
        pMotion->GetMotion(&x, &y);
        m_nSumX += x;
        m_nSumY += y;
    }
    ++m_nReadings;
    if (m_nReadings < kMinReadings) {
        UpdateControls();
        return;
    }
    const int ax = std::abs(m_nSumX), ay = std::abs(m_nSumY);
    // Adding 1 keeps a motionless axis from dividing by zero. The division drops the fraction:
    // sums of 13 and 1 give 14 / 2 = 7 and pass, while 12 and 1 give 13 / 2 = 6 and do not.
    const int rx = (ax + 1) / (ay + 1), ry = (ay + 1) / (ax + 1);
    if (rx < kDominance && ry < kDominance) {
        // No movement yet: the readings keep adding up.
        UpdateControls();
        return;
    }
    // While waiting for "Далее" a movement is thrown away.
    if (m_nState == kMeasureLeft || m_nState == kMeasureDown) DecidePhase(rx, ry);
    // The next phase has to start from zero, or the left move would weigh on the down move.
    ResetReadings();
    UpdateControls();
}

void CCalibrationDialog::DecidePhase(int nRatioX, int nRatioY) {
    // Example: left sums of -40 and 3 give ratios 10 and 0, so there is no swap and m_bRevX is
    // set. Down sums of 2 and 50 then leave m_bRevY clear, and m_nFlags becomes 2.
    if (m_nState == kMeasureLeft) {
        // A left move that shows up mainly vertically: the axes are swapped.
        m_bSwapXY = nRatioX < nRatioY;
        if (!m_bSwapXY) m_bRevX = m_nSumX < 0;
        else m_bRevY = m_nSumY < 0;
        m_nState = kWaitDown;
        return;
    }
    // The down move: only the sign of the axis the swap selects counts.
    if (!m_bSwapXY) m_bRevY = m_nSumY < 0;
    else m_bRevX = m_nSumX < 0;
    m_nFlags = static_cast<std::uint8_t>((m_bSwapXY ? 4 : 0) | (m_bRevX ? 2 : 0) | (m_bRevY ? 1 : 0));
    std::string strFlags;
    for (auto [bSet, pszName] : {std::pair{m_bSwapXY, "SWAPXY"}, std::pair{m_bRevX, "REVX"}, std::pair{m_bRevY, "REVY"}}) {
        if (!bSet) continue;
        if (!strFlags.empty()) strFlags += " | ";
        strFlags += pszName;
    }
    g_Log.Record("OrientationFlags", "%s", strFlags.c_str());
    KillCalibrationTimer();
    m_nState = kDone;
}

void CCalibrationDialog::UpdateControls() {
    if (m_hWnd == nullptr) return;
    Show(GetDlgItem(m_hWnd, IDC_CALIBRATION_PHONE), m_nState != kDone);
    Show(GetDlgItem(m_hWnd, IDC_CALIBRATION_DONE), m_nState == kDone);
    Show(GetDlgItem(m_hWnd, IDC_CALIBRATION_LEFT_TEXT), m_nState == kWaitLeft);
    Show(GetDlgItem(m_hWnd, IDC_CALIBRATION_DOWN_TEXT), m_nState == kWaitDown);
    HWND hLeft = GetDlgItem(m_hWnd, IDC_CALIBRATION_LEFT_ARROW);
    if (m_nState == kMeasureLeft) Blink(hLeft);
    else Show(hLeft, m_nState == kWaitLeft);
    HWND hDown = GetDlgItem(m_hWnd, IDC_CALIBRATION_DOWN_ARROW);
    if (m_nState == kMeasureDown) Blink(hDown);
    else Show(hDown, m_nState == kWaitDown);
    // Exactly one of the three bars is visible in each state.
    Show(m_hBarNext, m_nState == kWaitLeft || m_nState == kWaitDown);
    Show(m_hBarCancel, m_nState == kMeasureLeft || m_nState == kMeasureDown);
    if (m_hBarOk != nullptr) ShowWindow(m_hBarOk, m_nState == kDone ? SW_SHOWNORMAL : SW_HIDE);
}
