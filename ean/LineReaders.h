#pragma once
// The two readings of one scan line, pure functions from its bar runs to a code.
//  - The written reading: a start guard behind a quiet zone, twelve digit groups
//    read in either direction against a module-width model that adapts as it goes,
//    the first digit from the parities and the check digit.
//  - The framed reading, for lines the written one cannot decode: it trusts a code
//    only inside a complete symbol frame (quiet zones, all three guards where the
//    module width puts them, twelve groups of seven modules; the module width one
//    for the symbol, or failing that one that changes evenly along it) and matches
//    every group on its own scale with a clear margin, so that a wrong start cannot
//    carry on into a plausible code: against the nominal widths, failing that
//    against the widths the guards' bar growth gives, then against widths that
//    blur compresses. It cuts the line itself, several ways.
// Both share the layout of ean/EANPatterns.h and the check of CheckAndCompose.

#include "ean/BarRuns.h"
#include "ean/EANPatterns.h"

#include <cstdint>
#include <vector>

// A decoded code: left is the first seven digits as one number (first digit most
// significant), right the last six. Both 0 when no code is held.
struct EANCode {
    std::int32_t left = 0;
    std::int32_t right = 0;

    bool operator==(const EANCode&) const = default;
};

// Expected run lengths of one line, adapted as digits are read: for dark bars
// (index 0) and light spaces (index 1), W(m) and its sample count c(m) for a width of
// m = 1..4 modules (index 0 unused).
struct EANWidthModel {
    float m_fWidth[2][ean::kWidestElement + 1] = {};
    std::int32_t m_nCount[2][ean::kWidestElement + 1] = {};
};

namespace ean {

// Digits of a reading: entries 1..12 hold pattern numbers while the groups are
// read, digits once CheckAndCompose has taken the parities out.
using CDigits = std::int32_t[kCodeDigits];

// ---- The written reading ----

// Index of the first run of the first start guard behind a quiet zone, or -1.
int FindStartGuard(const std::vector<EANRun>& vRuns);
// Fills digits[1..12] from the groups behind the guard at nGuard. False when a
// group matches no pattern clearly, or the centre or end guard does not have the
// widths of single modules.
bool ReadDigits(const std::vector<EANRun>& vRuns, int nGuard, CDigits& digits);

// The pattern nearest a group, its distance (PatternDistance) and whether another
// pattern lies as near.
struct CDigitMatch {
    int nPattern;
    int nDistance;
    bool bTied;
};
// The match of the group against the model, which then adapts to it. pGroup points
// at the first run of the group in reading order; nStep is +1 when reading forward
// along the line and -1 when reading backward. Ties go to the lower pattern number.
CDigitMatch MatchDigit(const EANRun* pGroup, int nStep, EANWidthModel& model);
int PatternDistance(const EANRun* pGroup, int nStep, const EANWidthModel& model, const std::uint8_t* pPattern);
// The code of the runs, read as written. A light start guard turns the runs over
// first, in place.
bool ReadRuns(std::vector<EANRun>& vRuns, EANCode& code);
// The usual cut of the samples, read as written.
bool DecodeLine(const std::vector<std::uint8_t>& vSamples, EANCode& code, EANLineBuffers& buffers);
bool DecodeLine(const std::vector<std::uint8_t>& vSamples, EANCode& code);

// First digit from the parities of digits[1..6], which become digits, and the check
// digit; true with the code's two numbers in code.
bool CheckAndCompose(CDigits& digits, EANCode& code);

// ---- The framed reading ----

// What the framed reading of a line found. QuietGuard: no code, but some cut shows
// a start guard behind a quiet zone, as any symbol on the line would; finer
// samplings of such a line, and more lines beside it, may still read it.
enum class EFramedReading { Code, QuietGuard, Nothing };

// How clearly the groups of a framed reading matched their patterns. Clear: each
// group by its edge-to-similar-edge widths, or within a module and a half of its
// pattern and half a module nearer to it than to any other. Plain: each at least
// within looser limits, which blur and ink spread call for, and which a caller
// must back with more lines.
enum class EClarity { None, Plain, Clear };

// The framed reading of a line: the runs cut with smoothing windows narrower than
// the usual one, then with thresholds from a wider envelope of extremes, until one
// of them gives a code whose groups all match clearly.
EFramedReading ReadFramedLine(const std::vector<std::uint8_t>& vSamples, EANCode& code, EANLineBuffers& buffers);
bool ReadFramedLine(const std::vector<std::uint8_t>& vSamples, EANCode& code);
// The code of the first symbol frame in the runs that reads, at least as clearly
// as eNeeded, in exactly one direction; None when there is none. The runs are
// turned over in place where a frame is light on dark.
EClarity ReadFramedRuns(std::vector<EANRun>& vRuns, EClarity eNeeded, EANCode& code);
// Whether the line, cut without smoothing, gives runs enough for a symbol frame and
// a quiet zone on either side. The framed reading smooths less than the usual one
// but still smooths, which merges edges: a line that fails here has given it no
// code on any frame we hold, so it is not read that way.
bool CutsSymbolRuns(const std::vector<std::uint8_t>& vSamples, EANLineBuffers& buffers);
// Whether the runs hold runs enough for a symbol frame and a start guard behind a
// quiet zone somewhere: what any symbol on the line would show, and texture and
// noise seldom do. Looser than a frame, so a line that shows it is worth reading
// more finely.
bool ShowsQuietGuard(const std::vector<EANRun>& vRuns);
// Index of the first run at or after nFrom that starts a symbol frame, or -1.
int FindFramedGuard(const std::vector<EANRun>& vRuns, int nFrom);
// Reads the twelve groups of the frame at nGuard, the code lying forward along the
// line or (bBackward) the other way round, into digits[1..12], each group at least
// as clearly as eNeeded; how clearly they matched, or None. Up to four groups that
// match no pattern so clearly are matched against the element widths learnt from
// the others.
EClarity ReadFramedDigits(const std::vector<EANRun>& vRuns, int nGuard, bool bBackward, EClarity eNeeded,
                          CDigits& digits);
// Pattern number of four runs scaled to seven modules, or -1 when no pattern fits
// clearly. bLeft allows the even set.
int MatchScaledDigit(const EANRun* pGroup, int nStep, bool bLeft);

// ---- The group-by-group reading ----
// For lines across a wrinkled or folded pack, whose module width changes too
// unevenly for a frame: each guard is checked against the groups beside it alone,
// and every group is matched clearly on its own scale, in exactly one direction.
// Runs turned over for a light-on-dark symbol are left that way.
bool ReadUnevenRuns(std::vector<EANRun>& vRuns, EANCode& code);

// ---- Where a code lies on a line ----

// The first run of the symbol that holds code on the line, read as written (the
// usual cut) or framed (each framed cut in turn); buffers.vRuns then holds the
// runs that index refers to. -1 when neither reading gives the code.
int FindCodeOnLine(const std::vector<std::uint8_t>& vSamples, const EANCode& code, EANLineBuffers& buffers);

// ---- The vote ----

// Two of three lines must agree; the middle line (0) is asked first.
bool VoteLines(const bool (&bRead)[3], const EANCode (&codes)[3], EANCode& winner);

}  // namespace ean
