#pragma once
// The motion filter's control interface, as the application reaches it: the
// filter class CLSID_Kinemeter (friendly name "Kinemeter") in the library
// libkinemeter.so, created through COM after the library's DllRegisterServer
// has registered it. Its pins are found as "In" and "Out"; it takes RGB565
// video with a whole VIDEOINFO format block and passes every sample on
// unchanged.

#include "platform/com/Com.h"

struct IKinemeter : public IUnknown {
    // The summed motion of the last five frames, in grid cells: x, then y.
    // E_POINTER, with nothing written, for a null pointer.
    virtual HRESULT GetMotion(std::int32_t* pnX, std::int32_t* pnY) = 0;
    // Starts the measurement afresh: the last five displacements and their
    // sums become 0.
    virtual HRESULT ResetMotion() = 0;
    // Waits, without a time limit, for a frame after which the last five
    // displacements add up to zero (one waiter is released per such frame).
    // S_OK then. While the filter is stopped or its stream has ended, or
    // after CancelWait, it returns VFW_E_WRONG_STATE at once, until the
    // filter runs again.
    virtual HRESULT WaitForFrame() = 0;
    // Releases a thread blocked in WaitForFrame: the graph is going to stop
    // and no frame may come. Later waits fail at once until the filter runs
    // again.
    virtual HRESULT CancelWait() = 0;
};

inline constexpr CLSID CLSID_Kinemeter{0x5B5ABF32, 0xB395, 0x404C, {0x83, 0x4E, 0xC6, 0x38, 0xE9, 0x46, 0x77, 0x41}};
inline constexpr IID IID_IKinemeter{0x80C9F317, 0x2EEE, 0x49A5, {0x9A, 0x7F, 0x70, 0xDE, 0xED, 0x15, 0xEF, 0xD7}};
