#pragma once
// The synthetic camera: a scene of our own, so that the whole chain from the
// camera to the results screen runs on a machine without a camera.
//
// The camera looks down at a wooden table on which cards with the sample codes
// of SceneCodes.h lie in a row. It first rests over the bare table for a few
// seconds (while the program shows its splash screen), then moves from one
// card to the next (the picture slides sideways, its content to the right, as
// when the phone moves left), shakes a little as a hand would, and holds
// still over the card for a while; then on to the next card, and after the
// last one the first comes again. Sensor noise is added to every frame.
//
// The scene follows the clock of the process, not the frame count: a camera
// started again (the graph is rebuilt after every dialog) goes on where the
// scene is now, and if the card was already in view (its code may have been
// read while it shook, since shakes that cancel out count as rest) it is
// halfway to the next one at once, so the code just read is not shown again.
//
// It has a focus range (0 to 100) and a zoom range (0 to 10), which it only
// remembers: the picture stays sharp and its size stays.

#include "platform/camera/CameraSource.h"
#include "platform/camera/FrameClock.h"

#include <cstdint>

class CSyntheticScene : public ICameraSource {
public:
    // An empty list gives the scene's own formats.
    explicit CSyntheticScene(std::vector<CCaptureFormat> vFormats);

    std::string Describe() const override { return "synthetic scene"; }
    const std::vector<CCaptureFormat>& Formats() const override { return m_vFormats; }
    bool Start(std::size_t nFormat, std::string& strError) override;
    void Stop() override { m_bStarted = false; }
    EFrameResult ReadFrame(std::uint8_t* pFrame, std::size_t cbFrame, int nTimeoutMs) override;
    bool GetControlRange(ECameraControl eControl, CControlRange* pRange) override;
    bool SetControl(ECameraControl eControl, long nValue) override;
    bool GetControl(ECameraControl eControl, long* pnValue) override;

    // The scene's picture at a scene time, for tests and for the frames above.
    static void Render(double fSceneMs, std::uint32_t nNoiseSeed, CPicture& picture);

    // The bare table before the first card; then the timing of each card:
    // moving there, shaking, at rest.
    static constexpr double kLeadInMs = 3000;
    static constexpr double kApproachMs = 1400;
    static constexpr double kShakeMs = 700;
    static constexpr double kRestMs = 2600;
    static constexpr double kCardMs = kApproachMs + kShakeMs + kRestMs;
    // From this far into the approach the card is almost still and whole in view.
    static constexpr double kInViewMs = kApproachMs * 0.7;
    static constexpr int kFramesPerSecond = 15;

    // The scene time now, and the card shown at a scene time (-1 for the bare table).
    static double SceneMs();
    static int CardAt(double fSceneMs);

private:
    std::vector<CCaptureFormat> m_vFormats;
    CCaptureFormat m_format;
    bool m_bStarted = false;
    CPicture m_picture;
    CFrameClock m_clock{kFramesPerSecond};
    std::uint32_t m_nFrame = 0;
    long m_nFocus = 100;
    long m_nZoom = 5;
};
