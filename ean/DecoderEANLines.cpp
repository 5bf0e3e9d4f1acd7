// The lines of a region: grey values sampled along straight lines through the
// centre of the bar field, about ten samples per pixel, and the attempts that read
// them.

#include "ean/DecoderEAN.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

// Sampling step along the leading coordinate, in pixels. The oversampling keeps
// thresholds and run lengths at a tenth of a pixel without interpolation.
constexpr float kSampleStep = 0.1f;

// A band is read as the mean of this many lines either side of the line and the
// line itself, one pixel apart: five lines take noise and compression blocks down
// by more than half, and stay well inside bars that a camera shows 20 or more
// pixels tall.
constexpr int kBandHalfWidth = 2;

// One coordinate of a line point as a pixel index, or -1 when it lies outside
// 0..nLimit-1. Truncation toward zero lets the line run on for up to one pixel step
// past the coordinate 0.
int PixelIndex(float fCoordinate, int nLimit) {
    if (!(fCoordinate > -1.0f) || !(fCoordinate < static_cast<float>(nLimit))) return -1;
    return static_cast<int>(fCoordinate);
}

// A line followed along its leading coordinate (rows when it is steep in y,
// columns otherwise): the cross coordinate is (lead - leadCentre) * slope +
// crossCentre. The strides turn (lead, cross) into a pixel offset.
struct LineWalk {
    const std::uint8_t* pFrame;
    float fLeadCentre;
    float fCrossCentre;
    float fSlope;
    int nLeadLimit;
    int nCrossLimit;
    std::size_t nLeadStride;
    std::size_t nCrossStride;

    // Appends the pixels from fStart on, stepping by fStep, until the line leaves the
    // frame. Between pixels, each value is read between the four pixel centres
    // around the point instead of from the pixel it falls in; in a band, it is the
    // mean of such values on parallel lines one pixel apart. The line keeps the
    // same points and the same ends in every way of sampling.
    void Half(float fStart, float fStep, ELineSampling eSampling, std::vector<std::uint8_t>& vOut) const {
        // One pixel across the line, in (lead, cross) coordinates.
        const float fNorm = std::sqrt(1.0f + fSlope * fSlope);
        const float fAcrossLead = -fSlope / fNorm;
        const float fAcrossCross = 1.0f / fNorm;
        for (float v = fStart;; v += fStep) {
            const float fCross = (v - fLeadCentre) * fSlope + fCrossCentre;
            const int nCross = PixelIndex(fCross, nCrossLimit);
            const int nLead = PixelIndex(v, nLeadLimit);
            if (nCross < 0 || nLead < 0) return;
            if (eSampling == ELineSampling::Nearest) {
                vOut.push_back(At(nLead, nCross));
            } else if (eSampling == ELineSampling::Between) {
                vOut.push_back(static_cast<std::uint8_t>(Interpolated(v, fCross) + 0.5f));
            } else {
                float fSum = 0.0f;
                for (int d = -kBandHalfWidth; d <= kBandHalfWidth; ++d)
                    fSum += Interpolated(v + static_cast<float>(d) * fAcrossLead, fCross + static_cast<float>(d) * fAcrossCross);
                vOut.push_back(static_cast<std::uint8_t>(fSum / (2 * kBandHalfWidth + 1) + 0.5f));
            }
        }
    }

    std::uint8_t At(int nLead, int nCross) const {
        return pFrame[static_cast<std::size_t>(nLead) * nLeadStride + static_cast<std::size_t>(nCross) * nCrossStride];
    }

    // Bilinear value at (fLead, fCross); pixel k has its centre at k + 0.5, and the
    // neighbours are held inside the frame.
    float Interpolated(float fLead, float fCross) const {
        const float fL = std::clamp(fLead - 0.5f, 0.0f, static_cast<float>(nLeadLimit - 1));
        const float fC = std::clamp(fCross - 0.5f, 0.0f, static_cast<float>(nCrossLimit - 1));
        const int nL0 = static_cast<int>(fL);
        const int nC0 = static_cast<int>(fC);
        const int nL1 = std::min(nL0 + 1, nLeadLimit - 1);
        const int nC1 = std::min(nC0 + 1, nCrossLimit - 1);
        const float fWL = fL - static_cast<float>(nL0);
        const float fWC = fC - static_cast<float>(nC0);
        const float fNear = At(nL0, nC0) + (At(nL0, nC1) - At(nL0, nC0)) * fWC;
        const float fFar = At(nL1, nC0) + (At(nL1, nC1) - At(nL1, nC0)) * fWC;
        return std::clamp(fNear + (fFar - fNear) * fWL, 0.0f, 255.0f);
    }
};

}  // namespace

void CDecoderEAN::SampleLine(const std::uint8_t* pFrame, float fOffset, std::vector<std::uint8_t>& vSamples) const {
    SampleLine(pFrame, fOffset, ELineSampling::Nearest, vSamples);
}

void CDecoderEAN::SampleLine(const std::uint8_t* pFrame, float fOffset, ELineSampling eSampling,
                             std::vector<std::uint8_t>& vSamples) const {
    vSamples.clear();
    const float fTan = static_cast<float>(std::tan(static_cast<double>(m_fAngle + fOffset)));
    const float cx = static_cast<float>(m_nCenterX);
    const float cy = static_cast<float>(m_nCenterY);
    const std::size_t nW = static_cast<std::size_t>(m_nWidth);
    // Near-vertical lines are followed row by row, the others column by column.
    const LineWalk walk = std::fabs(fTan) < 1.0f
                              ? LineWalk{pFrame, cy, cx, fTan, m_nHeight, m_nWidth, nW, 1}
                              : LineWalk{pFrame, cx, cy, 1.0f / fTan, m_nWidth, m_nHeight, 1, nW};

    // The half behind the centre is read outward, then turned round in place.
    walk.Half(walk.fLeadCentre, -kSampleStep, eSampling, vSamples);
    std::reverse(vSamples.begin(), vSamples.end());
    walk.Half(walk.fLeadCentre + kSampleStep, kSampleStep, eSampling, vSamples);
}

bool CDecoderEAN::DecodeRegion(const std::uint8_t* pFrame) {
    std::vector<std::uint8_t>(&vLines)[3] = m_vLines;
    m_Lines = CRegionLines();
    SampleLine(pFrame, 0.0f, vLines[0]);
    if (vLines[0].empty()) return false;
    m_Lines.bSampled = true;

    // The tilted lines lie half the bars' smaller reach off the middle line at the
    // ends of the middle line; L x 0.05 is half its length in pixels.
    const long long nPos = std::llabs(m_nExtentPos);
    const long long nNeg = std::llabs(m_nExtentNeg);
    const float fExtent = static_cast<float>(nPos < nNeg ? nPos : nNeg);
    const float fLength = static_cast<float>(vLines[0].size());
    m_Lines.fTilt = static_cast<float>(std::atan(static_cast<double>((fExtent * 0.5f) / (fLength * 0.05f))));
    SampleLine(pFrame, m_Lines.fTilt, vLines[1]);
    SampleLine(pFrame, -m_Lines.fTilt, vLines[2]);

    for (int k = 0; k < 3; ++k) m_Lines.bRead[k] = ean::DecodeLine(vLines[k], m_Lines.codes[k], m_LineBuffers);
    return ean::VoteLines(m_Lines.bRead, m_Lines.codes, m_Code);
}

// No two lines agree: every voting line is read the framed way and the vote taken
// again. That reading takes a code only inside a complete symbol frame with every
// group matched clearly, so where it reads, its code replaces the written one (a
// wrong start guard can give a code that passes the check digit by chance); a line
// it cannot read keeps its written code. Two lines must still give the code.
bool CDecoderEAN::ReadFramedVotingLines(const std::uint8_t* pFrame) {
    const float fOffsets[3] = {0.0f, m_Lines.fTilt, -m_Lines.fTilt};
    for (int k = 0; k < 3; ++k) {
        if (!ean::CutsSymbolRuns(m_vLines[k], m_LineBuffers)) continue;
        EANCode code;
        const ean::EFramedReading eReading = ReadLineFramed(pFrame, fOffsets[k], m_vLines[k], code);
        if (eReading != ean::EFramedReading::Nothing) m_Lines.bQuietGuard = true;
        if (eReading != ean::EFramedReading::Code) continue;
        m_Lines.codes[k] = code;
        m_Lines.bRead[k] = true;
    }
    return ean::VoteLines(m_Lines.bRead, m_Lines.codes, m_Code);
}

// Two more lines, halfway between the middle line and each tilted one, where the
// bars may be cleaner (a glare, a crease or a label edge crossing the voting
// lines). As there, the framed reading comes first. Each must agree with one of the
// voting lines or with the other extra line, so a code still needs two lines.
bool CDecoderEAN::ReadExtraLines(const std::uint8_t* pFrame) {
    bool bExtraRead = false;
    EANCode previous;
    for (float fExtra : {0.5f * m_Lines.fTilt, -0.5f * m_Lines.fTilt}) {
        EANCode extra;
        SampleLine(pFrame, fExtra, m_vExtraLine);
        if (ReadLineFramed(pFrame, fExtra, m_vExtraLine, extra) != ean::EFramedReading::Code &&
            !ean::DecodeLine(m_vExtraLine, extra, m_LineBuffers))
            continue;
        if (bExtraRead && previous == extra) {
            m_Code = extra;
            return true;
        }
        bExtraRead = true;
        previous = extra;
        for (int k = 0; k < 3; ++k) {
            if (m_Lines.bRead[k] && m_Lines.codes[k] == extra) {
                m_Code = extra;
                return true;
            }
        }
    }
    return false;
}

ean::EFramedReading CDecoderEAN::ReadLineFramed(const std::uint8_t* pFrame, float fOffset,
                                           const std::vector<std::uint8_t>& vSamples, EANCode& code) {
    const ean::EFramedReading eReading = ean::ReadFramedLine(vSamples, code, m_LineBuffers);
    if (eReading != ean::EFramedReading::QuietGuard) return eReading;
    for (ELineSampling eSampling : {ELineSampling::Between, ELineSampling::Band}) {
        SampleLine(pFrame, fOffset, eSampling, m_vResampled);
        if (ean::ReadFramedLine(m_vResampled, code, m_LineBuffers) == ean::EFramedReading::Code)
            return ean::EFramedReading::Code;
    }
    return ean::EFramedReading::QuietGuard;
}
