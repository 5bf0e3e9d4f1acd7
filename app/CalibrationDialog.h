#pragma once
// CCalibrationDialog: the orientation calibration. It asks the user to move the
// phone to the left, then downwards, and watches how the picture moves as the
// motion filter measures it (IKinemeter::GetMotion, every 200 ms), to find out
// how the camera is mounted: whether its picture has x and y swapped, and
// whether either axis runs backwards. The launcher stores the flags on OK.
//
// States: 0 waits for "Далее" before the left move, 1 measures the left move,
// 2 waits for "Далее" before the down move, 3 measures it, 4 is done. A
// movement is recognised once at least five readings have come and one axis
// dominates the other at least sevenfold.
//
// User-interface thread only. The motion filter is reached through the camera
// (its m_pMotion) without the camera lock: every change of the graph happens
// on this thread, and the graph keeps running while the dialog is open.

#include "app/Dialog.h"
#include "base/Types.h"

#include <cstdint>

class CCamera;

class CCalibrationDialog : public CDialogBase {
public:
    UINT_PTR m_nTimer = 0;
    int m_nState = 4;
    std::int32_t m_nReadings = 0;
    std::int32_t m_nSumX = 0;
    std::int32_t m_nSumY = 0;
    bool m_bSwapXY = false;
    bool m_bRevX = false;
    bool m_bRevY = false;
    std::uint8_t m_nFlags = 0;
    HWND m_hBarNext = nullptr;    // menu 213: "Отмена" / "Далее"
    HWND m_hBarCancel = nullptr;  // menu 220: "Отмена"
    HWND m_hBarOk = nullptr;      // menu 219: "OK"
    // Whose motion filter is read: the application's camera.
    CCamera* m_pCamera;

    CCalibrationDialog();

    int GetTemplateId() override;
    int GetMenuBarId() override;
    bool OnInitDialog() override;
    BOOL OnCommand(int nId, int nCode) override;
    void OnOK() override;
    void OnCancel() override;
    LRESULT OnMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;

    // One reading of the motion filter, every 200 ms.
    void CalibrationTick();
    void UpdateControls();

    // The timer's identifier and period.
    static constexpr UINT_PTR kTimerId = 1;
    static constexpr UINT kTickMs = 200;
    // Readings before a phase may be decided: one second.
    static constexpr int kMinReadings = 5;
    // How many times one axis' motion must outweigh the other's.
    static constexpr int kDominance = 7;

private:
    void KillCalibrationTimer();
    // A movement was recognised in a measuring state: the flags it tells.
    void DecidePhase(int nRatioX, int nRatioY);
    void ResetReadings();
};
