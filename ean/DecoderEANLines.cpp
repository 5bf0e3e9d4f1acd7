// The lines of a region: grey values sampled along straight lines through the
// centre of the bar field, about ten samples per pixel, and the attempts that read
// them.

#include "ean/DecoderEAN.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

namespace {

// Sampling step along the leading coordinate, in pixels. The oversampling keeps
// thresholds and run lengths at a tenth of a pixel without interpolation.
constexpr float kSampleStep = 0.1f;

// Two lines must meet an end bar this many pixels apart (both ends together) to
// show the bars' direction.
constexpr float kLeastMeetingSpread = 4.0f;

// Angles from the region's direction, in radians, of the lines that show where a
// code lies: up to about 14 degrees either side, where lines through the middle
// of a symbol of the usual proportions still cross it end to end.
constexpr float kProbeOffsets[] = {-0.24f, -0.18f, -0.12f, -0.06f, 0.0f, 0.06f, 0.12f, 0.18f, 0.24f};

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

    // Appends the pixels at the given points of the leading coordinate, in order,
    // until the line leaves the frame. Between pixels, each value is read between
    // the four pixel centres around the point instead of from the pixel it falls in;
    // in a band, it is the mean of such values on parallel lines one pixel apart.
    // The line keeps the same points and the same ends in every way of sampling.
    void Half(const std::vector<float>& vLeads, const std::vector<std::ptrdiff_t>& vOffsets, ELineSampling eSampling,
              std::vector<std::uint8_t>& vOut) const {
        if (eSampling == ELineSampling::Nearest) {
            NearestHalf(vLeads, vOffsets, vOut);
            return;
        }
        // One pixel across the line, in (lead, cross) coordinates.
        const float fNorm = std::sqrt(1.0f + fSlope * fSlope);
        const float fAcrossLead = -fSlope / fNorm;
        const float fAcrossCross = 1.0f / fNorm;
        for (float v : vLeads) {
            const float fCross = (v - fLeadCentre) * fSlope + fCrossCentre;
            if (PixelIndex(fCross, nCrossLimit) < 0) return;
            if (eSampling == ELineSampling::Between) {
                vOut.push_back(static_cast<std::uint8_t>(Interpolated(v, fCross) + 0.5f));
            } else {
                float fSum = 0.0f;
                for (int d = -kBandHalfWidth; d <= kBandHalfWidth; ++d)
                    fSum += Interpolated(v + static_cast<float>(d) * fAcrossLead, fCross + static_cast<float>(d) * fAcrossCross);
                vOut.push_back(static_cast<std::uint8_t>(fSum / (2 * kBandHalfWidth + 1) + 0.5f));
            }
        }
    }

    // The same for the pixel each point falls in, written straight into the room
    // the points need at most.
    // vOffsets holds the pixel offset of each point's row or column.
    void NearestHalf(const std::vector<float>& vLeads, const std::vector<std::ptrdiff_t>& vOffsets,
                     std::vector<std::uint8_t>& vOut) const {
        const std::size_t nBefore = vOut.size();
        const std::size_t nPoints = vLeads.size();
        vOut.resize(nBefore + nPoints);
        std::uint8_t* pOut = vOut.data() + nBefore;
        const float* pLeads = vLeads.data();
        const std::ptrdiff_t* pOffsets = vOffsets.data();
        const float fLimit = static_cast<float>(nCrossLimit);
        const std::ptrdiff_t nStride = static_cast<std::ptrdiff_t>(nCrossStride);
        // The walk's fields held in locals: a store of a byte could change any of
        // them, as far as the compiler knows, and they would be read anew each time.
        const std::uint8_t* const pPixels = pFrame;
        const float fLead0 = fLeadCentre;
        const float fCross0 = fCrossCentre;
        const float fStep = fSlope;
        std::size_t k = 0;
        for (; k < nPoints; ++k) {
            const float fCross = (pLeads[k] - fLead0) * fStep + fCross0;
            if (!(fCross > -1.0f) || !(fCross < fLimit)) break;
            pOut[k] = pPixels[pOffsets[k] + static_cast<std::ptrdiff_t>(static_cast<int>(fCross)) * nStride];
        }
        vOut.resize(nBefore + k);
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

// The walk of the line through (nCenterX, nCenterY) at fAngle. Near-vertical lines
// are followed row by row, the others column by column.
LineWalk WalkThrough(const std::uint8_t* pFrame, float fAngle, int nCenterX, int nCenterY, int nWidth, int nHeight) {
    const float fTan = static_cast<float>(std::tan(static_cast<double>(fAngle)));
    const float cx = static_cast<float>(nCenterX);
    const float cy = static_cast<float>(nCenterY);
    const std::size_t nW = static_cast<std::size_t>(nWidth);
    return std::fabs(fTan) < 1.0f ? LineWalk{pFrame, cy, cx, fTan, nHeight, nWidth, nW, 1}
                                  : LineWalk{pFrame, cx, cy, 1.0f / fTan, nWidth, nHeight, 1, nW};
}

}  // namespace

void CDecoderEAN::SampleLine(const std::uint8_t* pFrame, float fOffset, std::vector<std::uint8_t>& vSamples) const {
    SampleLine(pFrame, fOffset, ELineSampling::Nearest, vSamples);
}

void CDecoderEAN::SampleLine(const std::uint8_t* pFrame, float fOffset, ELineSampling eSampling,
                             std::vector<std::uint8_t>& vSamples) const {
    vSamples.clear();
    const LineWalk walk = WalkThrough(pFrame, m_fAngle + fOffset, m_nCenterX, m_nCenterY, m_nWidth, m_nHeight);
    const CLeadSteps& steps = LeadSteps(walk.nLeadStride != 1, walk.fLeadCentre, walk.nLeadLimit, walk.nLeadStride);

    // The half behind the centre is read outward, then turned round in place.
    walk.Half(steps.vBackward, steps.vBackwardOffsets, eSampling, vSamples);
    std::reverse(vSamples.begin(), vSamples.end());
    walk.Half(steps.vForward, steps.vForwardOffsets, eSampling, vSamples);
}

// The step of a tenth of a pixel accumulates in single precision, so the points
// depend on the centre alone: every line through it, whatever its slope, steps
// through the same ones until it leaves the frame across.
const CDecoderEAN::CLeadSteps& CDecoderEAN::LeadSteps(bool bByRows, float fCentre, int nLimit,
                                                      std::size_t nStride) const {
    CLeadSteps& steps = m_LeadSteps[bByRows ? 1 : 0];
    if (steps.nLimit == nLimit && steps.fCentre == fCentre && steps.nStride == nStride) return steps;
    steps.fCentre = fCentre;
    steps.nLimit = nLimit;
    steps.nStride = nStride;
    auto Fill = [&](float fFirst, float fStep, std::vector<float>& vPoints, std::vector<std::ptrdiff_t>& vOffsets) {
        vPoints.clear();
        vOffsets.clear();
        for (float v = fFirst; PixelIndex(v, nLimit) >= 0; v += fStep) {
            vPoints.push_back(v);
            vOffsets.push_back(static_cast<std::ptrdiff_t>(PixelIndex(v, nLimit)) * static_cast<std::ptrdiff_t>(nStride));
        }
    };
    Fill(fCentre, -kSampleStep, steps.vBackward, steps.vBackwardOffsets);
    Fill(fCentre + kSampleStep, kSampleStep, steps.vForward, steps.vForwardOffsets);
    return steps;
}

// The tilted lines lie half the bars' smaller reach off the middle line at the
// ends of the middle line; L x 0.05 is half its length in pixels.
float CDecoderEAN::VotingTilt(const std::vector<std::uint8_t>& vMiddle) const {
    const long long nPos = std::llabs(m_nExtentPos);
    const long long nNeg = std::llabs(m_nExtentNeg);
    const float fExtent = static_cast<float>(nPos < nNeg ? nPos : nNeg);
    const float fLength = static_cast<float>(vMiddle.size());
    return static_cast<float>(std::atan(static_cast<double>((fExtent * 0.5f) / (fLength * 0.05f))));
}

// Starts the region's voting lines afresh: the middle line sampled and the tilt of
// the other two; false when the middle line holds no samples.
bool CDecoderEAN::SampleMiddleLine(const std::uint8_t* pFrame) {
    m_Lines = CRegionLines();
    SampleLine(pFrame, 0.0f, m_vLines[0]);
    if (m_vLines[0].empty()) return false;
    m_Lines.bSampled = true;
    m_Lines.fTilt = VotingTilt(m_vLines[0]);
    return true;
}

bool CDecoderEAN::DecodeRegion(const std::uint8_t* pFrame) {
    std::vector<std::uint8_t>(&vLines)[3] = m_vLines;
    if (!SampleMiddleLine(pFrame)) return false;
    SampleLine(pFrame, m_Lines.fTilt, vLines[1]);
    for (int k = 0; k < 2; ++k) m_Lines.bRead[k] = ean::DecodeLine(vLines[k], m_Lines.codes[k], m_LineBuffers);
    // The vote asks the middle line and the first tilted one first: when they
    // agree, the third line cannot change the outcome and is not read.
    if (m_Lines.bRead[0] && m_Lines.bRead[1] && m_Lines.codes[0] == m_Lines.codes[1]) {
        m_Lines.bRead[2] = false;
        m_Code = m_Lines.codes[0];
        return true;
    }
    SampleLine(pFrame, -m_Lines.fTilt, vLines[2]);
    m_Lines.bRead[2] = ean::DecodeLine(vLines[2], m_Lines.codes[2], m_LineBuffers);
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
        // As in the written reading, the third line can change nothing once the
        // first two agree.
        if (k == 2 && m_Lines.bRead[0] && m_Lines.bRead[1] && m_Lines.codes[0] == m_Lines.codes[1]) break;
        if (!ean::CutsSymbolRuns(m_vLines[k], m_LineBuffers)) continue;
        EANCode code;
        const ean::EFramedReading eReading = ReadLineFramed(pFrame, fOffsets[k], m_vLines[k], code);
        if (eReading != ean::EFramedReading::Nothing) {
            m_Lines.bQuietGuard = true;
            m_bQuietGuardIn[static_cast<int>(m_eRegion)] = true;
        }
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

namespace {

// The module widths of the code's 59 elements in reading order.
void CodeWidths(const EANCode& code, std::uint8_t (&widths)[ean::kSymbolRuns]) {
    int digits[ean::kCodeDigits];
    std::int32_t nLeft = code.left, nRight = code.right;
    for (int i = ean::kDigitsPerHalf; i >= 0; --i, nLeft /= 10) digits[i] = nLeft % 10;
    for (int i = ean::kLastDigit; i > ean::kDigitsPerHalf; --i, nRight /= 10) digits[i] = nRight % 10;
    std::fill(std::begin(widths), std::end(widths), std::uint8_t{1});  // the guards
    for (int nGroup = 0; nGroup < 2 * ean::kDigitsPerHalf; ++nGroup) {
        const int d = digits[nGroup + 1];
        const bool bEven = nGroup < ean::kDigitsPerHalf &&
                           ((ean::kFirstDigitParity[digits[0]] >> (ean::kDigitsPerHalf - 1 - nGroup)) & 1) != 0;
        const std::uint8_t* pWidths = ean::PatternWidths(bEven ? ean::kEvenSet + d : d);
        for (int k = 0; k < ean::kRunsPerDigit; ++k) widths[ean::GroupStart(nGroup) + k] = pWidths[k];
    }
}

// The ends of a symbol from where lines met its first and last bar: one line's
// meetings as they are; two lines at different angles meet the outer edge of each
// end bar at two points, which give the bars' true direction (the located angle
// is only as good as the 8-pixel cells it comes from), and the ends are then put
// on a line square to the bars through the middle of the meetings.
void SquareEnds(const std::vector<std::array<float, 4>>& vMeetings, float (&pfEnds)[4]) {
    const std::array<float, 4>& a = vMeetings.front();
    std::copy(a.begin(), a.end(), pfEnds);
    if (vMeetings.size() < 2) return;
    const std::array<float, 4>& b = vMeetings.back();
    // Both lines must read the symbol the same way round.
    if ((a[2] - a[0]) * (b[2] - b[0]) + (a[3] - a[1]) * (b[3] - b[1]) <= 0.0f) return;
    // Each end bar's edge, from one meeting to the other. The lines turn about the
    // centre, so the two meetings move opposite ways along the bars at either end.
    const float sx = a[0] - b[0], sy = a[1] - b[1];
    float ex = a[2] - b[2], ey = a[3] - b[3];
    if (sx * ex + sy * ey < 0.0f) {
        ex = -ex;
        ey = -ey;
    }
    float vx = sx + ex, vy = sy + ey;
    const float fAlong = std::sqrt(vx * vx + vy * vy);
    if (!(fAlong > kLeastMeetingSpread)) return;
    vx /= fAlong;
    vy /= fAlong;
    // Across the bars, from the start guard to the end guard.
    float ux = -vy, uy = vx;
    const float mx = 0.25f * (a[0] + a[2] + b[0] + b[2]), my = 0.25f * (a[1] + a[3] + b[1] + b[3]);
    const float dx = 0.5f * ((a[2] - a[0]) + (b[2] - b[0])), dy = 0.5f * ((a[3] - a[1]) + (b[3] - b[1]));
    float fHalf = 0.5f * (dx * ux + dy * uy);
    if (fHalf < 0.0f) {
        ux = -ux;
        uy = -uy;
        fHalf = -fHalf;
    }
    pfEnds[0] = mx - fHalf * ux;
    pfEnds[1] = my - fHalf * uy;
    pfEnds[2] = mx + fHalf * ux;
    pfEnds[3] = my + fHalf * uy;
}

// Whether the symbol whose runs start at nFirst reads against the line: its runs
// match the code's widths better turned round than as they stand.
bool ReadsBackward(const std::vector<EANRun>& vRuns, int nFirst, const EANCode& code) {
    if (nFirst + ean::kSymbolRuns > static_cast<int>(vRuns.size())) return false;
    std::uint8_t widths[ean::kSymbolRuns];
    CodeWidths(code, widths);
    float fTotal = 0.0f;
    for (int k = 0; k < ean::kSymbolRuns; ++k) fTotal += static_cast<float>(vRuns[nFirst + k].length);
    const float fModule = fTotal / static_cast<float>(ean::kSymbolModules);
    float fForward = 0.0f, fBackward = 0.0f;
    for (int k = 0; k < ean::kSymbolRuns; ++k) {
        const float fForwardRun = static_cast<float>(vRuns[nFirst + k].length) / fModule;
        const float fBackwardRun = static_cast<float>(vRuns[nFirst + ean::kSymbolRuns - 1 - k].length) / fModule;
        fForward += std::fabs(fForwardRun - widths[k]);
        fBackward += std::fabs(fBackwardRun - widths[k]);
    }
    return fBackward < fForward;
}

}  // namespace

bool CDecoderEAN::FindCodeEnds(const std::uint8_t* pFrame, float (&pfEnds)[4]) const {
    if (pFrame == nullptr || m_eLastAttempt == EEANAttempt::None) return false;
    // Lines through the centre of the region at angles either side of it, each
    // sampled every way an attempt samples: the first reading of the code on a line
    // gives where that line meets the first and the last bar. The two lines that
    // read it furthest apart in angle are kept.
    std::vector<std::array<float, 4>> vMeetings;
    float fLowest = 0.0f, fHighest = 0.0f;
    std::vector<std::uint8_t> vSamples;
    EANLineBuffers buffers;
    for (float fOffset : kProbeOffsets) {
        std::array<float, 4> meeting;
        if (!MeetCode(pFrame, fOffset, vSamples, buffers, meeting)) continue;
        if (vMeetings.empty()) {
            vMeetings = {meeting, meeting};
            fLowest = fHighest = fOffset;
        } else if (fOffset < fLowest) {
            vMeetings.front() = meeting;
            fLowest = fOffset;
        } else if (fOffset > fHighest) {
            vMeetings.back() = meeting;
            fHighest = fOffset;
        }
    }
    if (vMeetings.empty()) return false;
    SquareEnds(vMeetings, pfEnds);
    return true;
}

bool CDecoderEAN::MeetCode(const std::uint8_t* pFrame, float fOffset, std::vector<std::uint8_t>& vSamples,
                           EANLineBuffers& buffers, std::array<float, 4>& meeting) const {
    for (ELineSampling eSampling : {ELineSampling::Nearest, ELineSampling::Between, ELineSampling::Band}) {
        SampleLine(pFrame, fOffset, eSampling, vSamples);
        const int nFirst = ean::FindCodeOnLine(vSamples, m_Code, buffers);
        if (nFirst < 0) continue;
        const std::vector<EANRun>& vRuns = buffers.vRuns;
        // A reading may end in the end guard's first bar; the line must hold the
        // whole symbol to show where it ends and which way it reads.
        if (nFirst + ean::kSymbolRuns > static_cast<int>(vRuns.size())) continue;
        const int nLast = nFirst + ean::kSymbolRuns - 1;
        const int nStart = ReadsBackward(vRuns, nFirst, m_Code) ? 2 : 0;
        PlaceSample(pFrame, fOffset, vRuns[nFirst].start, &meeting[nStart], &meeting[nStart + 1]);
        PlaceSample(pFrame, fOffset, vRuns[nLast].start + vRuns[nLast].length, &meeting[2 - nStart],
                    &meeting[3 - nStart]);
        return true;
    }
    return false;
}

void CDecoderEAN::PlaceSample(const std::uint8_t* pFrame, float fOffset, std::int32_t nSample, float* pfX,
                              float* pfY) const {
    // Sample i of SampleLine lies (i - centre) steps from the centre along the
    // leading coordinate, the centre being the last sample of the half read
    // backward.
    const LineWalk walk = WalkThrough(pFrame, m_fAngle + fOffset, m_nCenterX, m_nCenterY, m_nWidth, m_nHeight);
    const CLeadSteps& steps = LeadSteps(walk.nLeadStride != 1, walk.fLeadCentre, walk.nLeadLimit, walk.nLeadStride);
    std::vector<std::uint8_t> vBackward;
    walk.Half(steps.vBackward, steps.vBackwardOffsets, ELineSampling::Nearest, vBackward);
    const float fCentre = static_cast<float>(vBackward.size()) - 1.0f;
    const float fLead = walk.fLeadCentre + (static_cast<float>(nSample) - fCentre) * kSampleStep;
    const float fCross = (fLead - walk.fLeadCentre) * walk.fSlope + walk.fCrossCentre;
    const bool bByRows = walk.nLeadStride != 1;
    *pfX = bByRows ? fCross : fLead;
    *pfY = bByRows ? fLead : fCross;
}

// A sampled line cut the usual way and read group by group.
bool CDecoderEAN::ReadUnevenSamples(const std::vector<std::uint8_t>& vSamples, EANCode& code) {
    return ean::ExtractBarRuns(vSamples, ean::kUsualCut, m_LineBuffers) &&
           ean::ReadUnevenRuns(m_LineBuffers.vRuns, code);
}

// The voting lines once more, read group by group: for a pack folded or wrinkled
// so that its module width changes too unevenly for any frame. Where they give no
// code, lines parallel to the middle one across the bars' reach, for bars whose
// quiet zone is broken where the voting lines cross them. Two lines must agree, as
// everywhere.
bool CDecoderEAN::ReadUnevenVotingLines(const std::uint8_t* pFrame) {
    std::vector<std::uint8_t>(&vLines)[3] = m_vLines;
    if (!SampleMiddleLine(pFrame)) return false;
    const float fOffsets[3] = {0.0f, m_Lines.fTilt, -m_Lines.fTilt};
    for (int k = 0; k < 3; ++k) {
        if (k == 2 && m_Lines.bRead[0] && m_Lines.bRead[1] && m_Lines.codes[0] == m_Lines.codes[1]) break;
        // The middle line holds its samples already.
        if (k > 0) SampleLine(pFrame, fOffsets[k], vLines[k]);
        m_Lines.bRead[k] = ReadUnevenSamples(vLines[k], m_Lines.codes[k]);
    }
    return ean::VoteLines(m_Lines.bRead, m_Lines.codes, m_Code) || ReadParallelUnevenLines(pFrame);
}

// Lines parallel to the middle one, kParallelStep pixels apart across the bars'
// reach either side, until kParallelVotes lines agree. A code needs two lines, and
// no line may read another one.
bool CDecoderEAN::ReadParallelUnevenLines(const std::uint8_t* pFrame) {
    constexpr int kParallelStep = 8;
    constexpr int kParallelVotes = 3;
    float fX0, fY0, fX1, fY1;
    PlaceSample(pFrame, 0.0f, 0, &fX0, &fY0);
    PlaceSample(pFrame, 0.0f, 10, &fX1, &fY1);
    // The centre moves across the line: along y for a line that leads along x.
    const bool bShiftY = std::fabs(fX1 - fX0) >= std::fabs(fY1 - fY0);
    const std::int32_t nReach = std::max(std::abs(m_nExtentPos), std::abs(m_nExtentNeg));
    const std::int32_t nCenterX = m_nCenterX;
    const std::int32_t nCenterY = m_nCenterY;
    EANCode found;
    int nLines = 0;
    bool bRival = false;
    for (std::int32_t d = kParallelStep; d <= nReach && !bRival && nLines < kParallelVotes; d += kParallelStep) {
        for (std::int32_t nShift : {d, -d}) {
            (bShiftY ? m_nCenterY : m_nCenterX) = (bShiftY ? nCenterY : nCenterX) + nShift;
            if (m_nCenterX < 0 || m_nCenterX >= m_nWidth || m_nCenterY < 0 || m_nCenterY >= m_nHeight) continue;
            EANCode code;
            SampleLine(pFrame, 0.0f, m_vExtraLine);
            if (!ReadUnevenSamples(m_vExtraLine, code)) continue;
            if (nLines > 0 && !(code == found)) bRival = true;
            found = code;
            ++nLines;
        }
    }
    m_nCenterX = nCenterX;
    m_nCenterY = nCenterY;
    if (bRival || nLines < 2) return false;
    m_Code = found;
    return true;
}
