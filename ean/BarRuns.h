#pragma once
// Bar runs: the grey values of a scan line, smoothed and cut into dark and light
// runs between thresholds halfway across neighbouring brightness extremes. Pure
// functions of the samples; both line readers read these runs.

#include <cstddef>
#include <cstdint>
#include <vector>

// A run of equal colour along a sample line.
struct EANRun {
    std::int32_t start = 0;   // index of its first sample
    std::int32_t length = 0;  // number of samples
    std::uint8_t colour = 0;  // 0 dark, 255 light
};

// A brightness extreme of a smoothed sample line.
struct EANExtremum {
    std::int32_t position = 0;    // index in the sample line
    std::int32_t brightness = 0;  // 0..255
};

// Working storage for cutting one line into runs. The decoder keeps one, so that
// once it has grown to the longest line a frame gives, cutting a line allocates
// nothing.
struct EANLineBuffers {
    std::vector<std::uint8_t> vPixels;  // a line read pixel by pixel
    int nLineRange = 0;                 // of its grey levels
    std::vector<std::int32_t> vSmooth;
    std::vector<EANExtremum> vExtrema;
    // Partial and whole box sums of the smoothing; they only grow.
    std::vector<std::uint16_t> vBoxParts;
    std::vector<std::uint16_t> vBoxSums;
    std::vector<std::int8_t> vSlopes;  // signs of the smoothed line's steps; grows only
    std::vector<EANRun> vRuns;
};

namespace ean {

inline constexpr std::uint8_t kDark = 0;
inline constexpr std::uint8_t kLight = 255;

// How a line is cut: a smoothing window of 2 nSmoothRadius + 1 samples, and each
// threshold taken from the extremes up to nEnvelope places either side (0: the two
// neighbours only).
struct CRunCut {
    int nSmoothRadius;
    int nEnvelope;
};

// The usual cut: 21 samples, about two pixels at ten samples per pixel, and
// thresholds between neighbouring extremes.
inline constexpr CRunCut kUsualCut = {10, 0};

// Index of a run's colour in the width models: 0 bars, 1 spaces.
inline int ColourIndex(const EANRun& run) { return run.colour == kLight ? 1 : 0; }

// Turns every run's colour over, so that a light-on-dark code reads like a dark-
// on-light one.
void TurnOver(std::vector<EANRun>& vRuns);

// Cuts the samples into runs (into buffers.vRuns, emptied first). False when the
// line is too short for the usual smoothing window, whatever window the cut takes,
// or when the cut is out of range; the runs may be few or none when true.
bool ExtractBarRuns(const std::vector<std::uint8_t>& vSamples, const CRunCut& cut, EANLineBuffers& buffers);
// The line that ExtractBarRuns last cut into these buffers, cut again with another
// envelope of extremes: its smoothing and its extremes stay as they were.
void RecutBarRuns(int nEnvelope, EANLineBuffers& buffers);
// The usual cut into vRuns, with buffers of its own.
bool ExtractBarRuns(const std::vector<std::uint8_t>& vSamples, std::vector<EANRun>& vRuns);

// Where an edge of a line read pixel by pixel is put between the two brightness
// extremes either side of it.
enum class EEdgePlacement {
    Steepest,  // at the steepest step, refined by a parabola through it and its neighbours
    Halfway,   // where the line crosses halfway between the extremes
};

// Runs of a line of grey values one pixel apart, from edge to edge: the brightness
// extremes are found with a hysteresis of a contrast that follows the line's own
// range, and each edge is placed between them, between pixels. Run starts and
// lengths are in tenths of a pixel, as on the sampled lines. Into buffers.vRuns;
// false when the line is too short to hold an edge.
bool ExtractEdgeRuns(const std::vector<std::uint8_t>& vProfile, EEdgePlacement ePlacement, EANLineBuffers& buffers);
// The same in two steps, on nCount pixels nStride bytes apart (a row, a column or a
// diagonal of a frame): first the extremes, into buffers.vExtrema, whose number
// (the runs the line would give) FindLineEdges returns; then the runs between them,
// on the pixels that FindLineEdges left in buffers.vPixels.
int FindLineEdges(const std::uint8_t* pFirst, std::ptrdiff_t nStride, int nCount, EANLineBuffers& buffers);
void CutAtEdges(EEdgePlacement ePlacement, EANLineBuffers& buffers);
// The extremes of the line FindLineEdges last read, found again with a third of
// the contrast it asked for: blur and low contrast leave the narrow elements of a
// symbol shallower than an edge usually needs. Their number, as FindLineEdges.
int RefindFaintEdges(EANLineBuffers& buffers);

// Folds every run of neighbouring extremes closer in brightness than an edge needs
// into one point at the plain mean of their positions and brightnesses.
void MergeExtrema(std::vector<EANExtremum>& vExtrema);

}  // namespace ean
