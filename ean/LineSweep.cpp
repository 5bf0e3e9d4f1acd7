#include "ean/LineSweep.h"

#include <algorithm>

namespace ean {
namespace {

// Lines of the coarse pass lie this many pixels apart, and the lines read beside a
// promising one this many, up to kRefineReach on either side. Bars of a code are
// 20 pixels tall or more in any frame it can be read from; four lines cross such
// bars.
constexpr int kCoarseSpacing = 8;
constexpr int kFineSpacing = 2;
constexpr int kRefineReach = 6;

// Diagonal lines are counted by x - y or x + y, which steps by one where the line
// moves by 1 / sqrt 2 pixels across: these steps keep about the same spacing.
constexpr int kCoarseDiagonalSpacing = 11;
constexpr int kFineDiagonalSpacing = 3;
constexpr int kRefineDiagonalReach = 8;

// Different codes that one sweep may count votes for; lines reading yet another
// code after that many are not counted.
constexpr int kMaxCandidates = 8;

// Votes: a line whose groups all match clearly counts kClearVote, one that needs
// the plain limits somewhere kPlainVote, and a code needs kVotesNeeded. Two clear
// lines suffice, as everywhere; a code read plainly needs a third line, since
// neighbouring lines share their blur and may err alike.
constexpr int kClearVote = 3;
constexpr int kPlainVote = 2;
constexpr int kVotesNeeded = 6;

// A leading code is taken only when every other code read in the same sweep has
// at most this share of its votes: lines through one symbol that read two codes
// show a symbol the lines misread alike, and neither is trusted.
constexpr int kMaxRivalShare = 3;  // a third

// A line is looked at again with a fainter contrast when it shows at least this
// many edges: half a symbol's. Lines of texture or text seldom do.
constexpr int kMinFaintRetryEdges = 30;

// Where the edges of a sweep line are put, in order, until one way gives a code.
constexpr EEdgePlacement s_placements[] = {EEdgePlacement::Steepest, EEdgePlacement::Halfway};

// The families of parallel lines, in the order they are swept.
enum class EFamily { Rows, Columns, FallingDiagonals, RisingDiagonals };
constexpr EFamily s_families[] = {EFamily::Rows, EFamily::Columns, EFamily::FallingDiagonals,
                                  EFamily::RisingDiagonals};

// One line of a family: its pixels.
struct CFrameLine {
    const std::uint8_t* pFirst;
    std::ptrdiff_t nStride;
    int nCount;
    std::ptrdiff_t nAcross;  // to the same point of the neighbouring line either side; 0: none
    // A diagonal steps 1.4 pixels from pixel to pixel, too far for modules of 1.5
    // pixels: it is read at the pixels and at the points halfway between them, each
    // the mean of the four pixels around it (nAside and nStride - nAside away).
    std::ptrdiff_t nAside;  // 0: read at the pixels alone
};

// The lines of one family in a frame, numbered by position: the row, the column,
// x - y for lines running down to the right and x + y for lines running up.
struct CFamily {
    const std::uint8_t* pFrame;
    int nWidth;
    int nHeight;
    EFamily eFamily;

    int First() const { return eFamily == EFamily::FallingDiagonals ? -(nHeight - 1) : 0; }
    int Last() const {
        switch (eFamily) {
            case EFamily::Rows: return nHeight - 1;
            case EFamily::Columns: return nWidth - 1;
            case EFamily::FallingDiagonals: return nWidth - 1;
            case EFamily::RisingDiagonals: return nWidth + nHeight - 2;
        }
        return -1;
    }
    bool Diagonal() const { return eFamily == EFamily::FallingDiagonals || eFamily == EFamily::RisingDiagonals; }

    CFrameLine Line(int nPosition) const {
        const std::ptrdiff_t nW = nWidth;
        switch (eFamily) {
            case EFamily::Rows:
                return {pFrame + nPosition * nW, 1, nWidth, nPosition > 0 && nPosition < nHeight - 1 ? nW : 0, 0};
            case EFamily::Columns:
                return {pFrame + nPosition, nW, nHeight, nPosition > 0 && nPosition < nWidth - 1 ? 1 : 0, 0};
            case EFamily::FallingDiagonals: {
                const int x = std::max(0, nPosition);
                const int y = x - nPosition;
                return {pFrame + y * nW + x, nW + 1, std::min(nWidth - x, nHeight - y), 0, 1};
            }
            case EFamily::RisingDiagonals: {
                const int x = std::max(0, nPosition - (nHeight - 1));
                const int y = nPosition - x;
                return {pFrame + y * nW + x, 1 - nW, std::min(nWidth - x, y + 1), 0, 1};
            }
        }
        return {nullptr, 0, 0, 0, 0};
    }
};

// The codes the lines of a sweep read, with their votes.
struct CVotes {
    EANCode codes[kMaxCandidates];
    int nVotes[kMaxCandidates] = {};
    int nCodes = 0;

    void Add(const EANCode& code, EClarity eClarity) {
        const int nVote = eClarity == EClarity::Clear ? kClearVote : kPlainVote;
        for (int i = 0; i < nCodes; ++i) {
            if (codes[i] == code) {
                nVotes[i] += nVote;
                return;
            }
        }
        if (nCodes == kMaxCandidates) return;
        codes[nCodes] = code;
        nVotes[nCodes++] = nVote;
    }

    // The leading code, when it has the votes it needs and no rival comes near it.
    bool Winner(EANCode& code) const {
        int nLeader = -1;
        for (int i = 0; i < nCodes; ++i)
            if (nLeader < 0 || nVotes[i] > nVotes[nLeader]) nLeader = i;
        if (nLeader < 0 || nVotes[nLeader] < kVotesNeeded) return false;
        for (int i = 0; i < nCodes; ++i)
            if (i != nLeader && kMaxRivalShare * nVotes[i] > nVotes[nLeader]) return false;
        code = codes[nLeader];
        return true;
    }
};

// The line as a band: each pixel weighed 2 against 1 for its neighbours on the
// lines either side, which takes noise down while the bars, which cross all three
// lines alike, keep their edges. A line has neighbours either side everywhere but
// at its two ends, which stand alone (a diagonal's end pixels lie on the frame's
// border).
void BandOf(const CFrameLine& line, std::vector<std::uint8_t>& vBand) {
    const int n = line.nCount;
    vBand.resize(static_cast<std::size_t>(n));
    if (n == 0) return;
    vBand[0] = line.pFirst[0];
    for (int k = 1; k + 1 < n; ++k) {
        const std::uint8_t* p = line.pFirst + static_cast<std::ptrdiff_t>(k) * line.nStride;
        vBand[k] = static_cast<std::uint8_t>((p[-line.nAcross] + 2 * p[0] + p[line.nAcross] + 2) / 4);
    }
    vBand[n - 1] = line.pFirst[static_cast<std::ptrdiff_t>(n - 1) * line.nStride];
}

// A diagonal read at its pixels and halfway between them.
void HalfStepsOf(const CFrameLine& line, std::vector<std::uint8_t>& vProfile) {
    const int n = line.nCount;
    vProfile.resize(n > 0 ? static_cast<std::size_t>(2 * n - 1) : 0);
    for (int k = 0; k < n; ++k) {
        const std::uint8_t* p = line.pFirst + static_cast<std::ptrdiff_t>(k) * line.nStride;
        vProfile[2 * k] = p[0];
        if (k + 1 < n)
            vProfile[2 * k + 1] =
                static_cast<std::uint8_t>((p[0] + p[line.nAside] + p[line.nStride - line.nAside] + p[line.nStride] + 2) / 4);
    }
}

// What reading one line gave.
struct CLineResult {
    EClarity eClarity;  // of its code, or None
    bool bPromising;    // it shows a start guard behind a quiet zone
};

// Reads one line: its code at least plainly, and whether it is worth reading the
// lines beside it.
CLineResult ReadSweepLine(const CFrameLine& line, bool bBand, EANCode& code, EANLineBuffers& buffers,
                          std::vector<std::uint8_t>& vBand) {
    int nEdges = 0;
    if (line.nAside != 0) {
        // The points halfway are means of four pixels already.
        if (bBand) return {EClarity::None, false};
        HalfStepsOf(line, vBand);
        nEdges = FindLineEdges(vBand.data(), 1, static_cast<int>(vBand.size()), buffers);
    } else if (bBand) {
        if (line.nAcross == 0) return {EClarity::None, false};
        BandOf(line, vBand);
        nEdges = FindLineEdges(vBand.data(), 1, line.nCount, buffers);
    } else {
        nEdges = FindLineEdges(line.pFirst, line.nStride, line.nCount, buffers);
    }
    // A line that shows edges, but fewer than a symbol has, may hold one whose
    // narrow elements blur or low contrast keep shallow. (Placing the edges
    // otherwise moves them but makes no more runs.)
    bool bFaint = false;
    if (nEdges < kSymbolRuns + 2 && nEdges >= kMinFaintRetryEdges) {
        nEdges = RefindFaintEdges(buffers);
        bFaint = true;
    }
    if (nEdges < kSymbolRuns + 2) return {EClarity::None, false};
    bool bPromising = false;
    for (EEdgePlacement ePlacement : s_placements) {
        CutAtEdges(ePlacement, buffers);
        bPromising = bPromising || ShowsQuietGuard(buffers.vRuns);
        if (!bPromising) return {EClarity::None, false};
        const EClarity eClarity = ReadFramedRuns(buffers.vRuns, EClarity::Plain, code);
        if (eClarity != EClarity::None) return {eClarity, !bFaint};
    }
    // Texture cut that finely shows guards everywhere: a line read faintly leads
    // to no more lines.
    return {EClarity::None, bPromising && !bFaint};
}

// Reads the line at nPosition of the family into the votes; true when it is
// promising.
CLineResult CountLine(const CFamily& family, int nPosition, CVotes& votes, CSweepBuffers& buffers) {
    EANCode code;
    const CFrameLine line = family.Line(nPosition);
    CLineResult result = ReadSweepLine(line, false, code, buffers.lines, buffers.vBand);
    // A promising line that gives no code is read again as a band, against noise.
    if (result.eClarity == EClarity::None && result.bPromising) {
        const CLineResult band = ReadSweepLine(line, true, code, buffers.lines, buffers.vBand);
        if (band.eClarity != EClarity::None) result = band;
    }
    if (result.eClarity != EClarity::None) votes.Add(code, result.eClarity);
    return result;
}

// Reads the coarse lines of a family, then the lines beside the promising ones,
// then the lines right beside those that read a code, each line once.
void SweepFamily(const CFamily& family, CVotes& votes, CSweepBuffers& buffers) {
    const int nCoarse = family.Diagonal() ? kCoarseDiagonalSpacing : kCoarseSpacing;
    const int nFine = family.Diagonal() ? kFineDiagonalSpacing : kFineSpacing;
    const int nReach = family.Diagonal() ? kRefineDiagonalReach : kRefineReach;
    const int nFirst = family.First();
    const int nLast = family.Last();
    std::vector<std::uint8_t>& vRead = buffers.vRead;
    vRead.assign(static_cast<std::size_t>(nLast - nFirst + 1), 0);
    std::vector<std::int32_t>& vRefine = buffers.vRefine;
    std::vector<std::int32_t>& vCoded = buffers.vCoded;
    vRefine.clear();
    vCoded.clear();
    auto Read = [&](int nPosition) {
        if (nPosition < nFirst || nPosition > nLast || vRead[nPosition - nFirst]) return CLineResult{EClarity::None, false};
        vRead[nPosition - nFirst] = 1;
        const CLineResult result = CountLine(family, nPosition, votes, buffers);
        if (result.eClarity != EClarity::None) vCoded.push_back(nPosition);
        return result;
    };
    // The coarse lines lie symmetric about the middle of the family.
    const int nMiddle = (nFirst + nLast) / 2;
    const int nStart = nMiddle - (nMiddle - nFirst) / nCoarse * nCoarse;
    for (int nPosition = nStart; nPosition <= nLast; nPosition += nCoarse)
        if (Read(nPosition).bPromising) vRefine.push_back(nPosition);
    for (std::int32_t nCentre : vRefine)
        for (int nPosition = nCentre - nReach; nPosition <= nCentre + nReach; nPosition += nFine) Read(nPosition);
    // Lines of one code in a row back each other; a code that lines read a fine
    // step apart is read on the lines between them too, so that all of its lines
    // count. (The list grows only with codes of those lines, which are read once.)
    for (std::size_t k = 0; k < vCoded.size(); ++k) {
        const int nPosition = vCoded[k];
        for (int nNeighbour = nPosition - 1; nNeighbour <= nPosition + 1; nNeighbour += 2)
            if (nNeighbour >= nFirst && nNeighbour <= nLast && !vRead[nNeighbour - nFirst]) Read(nNeighbour);
    }
}

}  // namespace

bool SweepFrame(const std::uint8_t* pFrame, int nWidth, int nHeight, EANCode& code, CSweepBuffers& buffers) {
    if (pFrame == nullptr || nWidth <= 0 || nHeight <= 0) return false;
    CVotes votes;
    for (EFamily eFamily : s_families) {
        SweepFamily({pFrame, nWidth, nHeight, eFamily}, votes, buffers);
        // Every line of a family is read before its codes are weighed, so that a
        // misreading met first cannot win before the lines that contradict it.
        if (votes.Winner(code)) return true;
    }
    return false;
}

}  // namespace ean
