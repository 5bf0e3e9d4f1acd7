/*
 * Builds the whole sound file in memory as a byte string: a 44-byte header, then the samples of a
 * sine tone. The sizes in the header are worked out from the sample count before a sample is made,
 * so the loop must append exactly that many.
 */
#include "tools/install/BeepWav.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr int s_nSampleRate = 22050;
constexpr int s_nBitsPerSample = 16;
constexpr double s_dFrequency = 1000.0;
constexpr double s_dSeconds = 0.12;
constexpr double s_dRampSeconds = 0.01;  // fade in and out: long enough to hide the click
constexpr double s_dAmplitude = 0.5 * 32767;  // half of full scale: audible, not harsh

// WAV numbers are little-endian, so the low byte goes first whatever the host's order.
void Put16(std::string& out, unsigned uValue) {
    out += static_cast<char>(uValue & 0xFF);
    out += static_cast<char>((uValue >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t uValue) {
    Put16(out, uValue & 0xFFFF);
    Put16(out, uValue >> 16);
}

} // namespace

std::string MakeBeepWav() {
    // 22050 x 0.12 gives 2646 samples, so 5292 data bytes.
    const int nSamples = static_cast<int>(s_nSampleRate * s_dSeconds);
    const int nRamp = static_cast<int>(s_nSampleRate * s_dRampSeconds);
    const std::uint32_t cbData = static_cast<std::uint32_t>(nSamples) * (s_nBitsPerSample / 8);
    const double dPi = std::acos(-1.0);

    std::string out = "RIFF";
    Put32(out, 36 + cbData);
    out += "WAVEfmt ";
    Put32(out, 16);  // size of the format chunk
    Put16(out, 1);   // PCM
    Put16(out, 1);   // mono
    Put32(out, s_nSampleRate);
    Put32(out, s_nSampleRate * s_nBitsPerSample / 8);  // bytes per second
    Put16(out, s_nBitsPerSample / 8);                   // bytes per frame
    Put16(out, s_nBitsPerSample);
    out += "data";
    Put32(out, cbData);
    for (int i = 0; i < nSamples; ++i) {
        // Rises from 0 over the first 220 samples and falls to 0 at the last one; sample 110 gets
        // half volume.
        double dEnvelope = std::min({1.0, static_cast<double>(i) / nRamp, static_cast<double>(nSamples - 1 - i) / nRamp});
        double dSample = s_dAmplitude * dEnvelope * std::sin(2 * dPi * s_dFrequency * i / s_nSampleRate);
        Put16(out, static_cast<unsigned>(static_cast<std::int16_t>(std::lround(dSample))) & 0xFFFF);
    }
    return out;
}
