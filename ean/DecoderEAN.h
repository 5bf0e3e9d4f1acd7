#pragma once
// CDecoderEAN: the EAN-13 and UPC-A barcode reader. The recognition worker owns one
// for the life of its thread and calls Scan on every frame in which no QR code was
// read; nothing here is shared with other threads.
//
// Scan locates a field of parallel bars (DecoderEANLocate.cpp: Sobel gradients, a
// repetition score per 8 x 8 cell, a percentile cut, an angle filter and an outlier
// cut on the cell positions give the centre of a bar field, the direction across
// its bars and how far the bars reach on either side of the line through the
// centre), then makes its attempts in the order of one table (DecoderEAN.cpp): the
// three voting lines through the centre read as written first, then each fallback
// behind its gate, the last a sweep of lines across the whole frame (LineSweep.h). A line is sampled about ten times per pixel
// (DecoderEANLines.cpp), cut into runs (BarRuns.h) and read by one of the two line
// readers (LineReaders.h); two lines must agree on a code.
// A repeat gate keeps a code that stays where it was from being reported twice.
//
// The object owns its work buffers; they follow the frame size and are made anew
// only when it changes. The frame itself is borrowed for the duration of Scan.

#include "ean/BarRuns.h"
#include "ean/LineReaders.h"
#include "ean/LineSweep.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// How a scan line reads the frame at its points.
enum class ELineSampling { Nearest, Between, Band };

// Receives the text of every code that ReportResult hands on, as the user sees it
// ("1234567 890128", or "012345 678905" for a UPC-A code). Called on the recognition
// worker's thread; the text is valid for the call only.
class IEANResultSink {
public:
    virtual void HandleEANText(const char16_t* pszText) = 0;

protected:
    ~IEANResultSink() = default;
};

// Room for the longest result text: 7 digits, a blank, 6 digits and the terminator.
constexpr int kEANTextLength = 16;

// Whether the code's first digit is 0: a UPC-A code, whose twelve digits are shown.
bool IsUPCA(const EANCode& code);

// Formats a code the way the application shows it: seven and six digits for an
// EAN-13 code, six and six (the 12-digit UPC-A form) when the first digit is 0.
void FormatEANText(const EANCode& code, char16_t (&szText)[kEANTextLength]);

// The attempts of one frame, in the order they run (see s_attempts in
// DecoderEAN.cpp). None: no attempt gave a code.
enum class EEANAttempt {
    None,
    VotingLines,          // the three lines through the located centre, read as written
    FramedReading,        // the same lines read the framed way, where they hold runs enough
    ExtraLines,           // two more lines between them, where a start guard showed
    SecondVotingLines,    // the same three again on the region along the direction of
    SecondFramedReading,  // doubled gradient angles, when that differs from the first
    SecondExtraLines,
    Sweep,                // parallel lines across the whole frame in several directions
    UnevenLines,          // the located lines read group by group, each on its own scale
    SecondUnevenLines,    // the same on the region along the second direction estimate
};

// The attempt's name, for traces and tests.
const char* EANAttemptName(EEANAttempt eAttempt);

class CDecoderEAN {
public:
    CDecoderEAN() = default;
    CDecoderEAN(const CDecoderEAN&) = delete;
    CDecoderEAN& operator=(const CDecoderEAN&) = delete;

    // ---- Per frame ----
    // True when a new code was read; it is then in m_Code and ReportResult hands it on.
    bool Scan(const std::uint8_t* pFrame, int nWidth, int nHeight);
    void ReportResult();
    // Which attempt gave the code of the last Scan that read one, and None when
    // the last Scan read nothing.
    EEANAttempt LastAttempt() const { return m_eLastAttempt; }

    // With the gate off, every Scan decodes and reports what it reads, whatever the
    // previous frame held: for callers whose frames are unrelated pictures (files).
    void SetRepeatGate(bool bEnabled) { m_bRepeatGate = bEnabled; }
    void SetResultSink(IEANResultSink* pSink) { m_pResultSink = pSink; }

    // ---- Localisation ----
    // The steps of Scan, open to tests. Past Allocate they expect the buffers made
    // for the current frame size.
    bool Allocate(int nWidth, int nHeight);
    void ComputeGradients(const std::uint8_t* pFrame);
    void ScoreCells();
    void SelectCells();
    void LocateRegion();
    // A second estimate of the direction across the bars, for frames whose first
    // region gave no code: the magnitude-weighted mean of doubled gradient angles
    // over every pixel of the textured cells, which has no bias toward any angle;
    // then the cells that agree with it, and their region. False when it finds no
    // direction clearly different from the first one, or when the cells that agree
    // with it hold too little of the texture to be one bar field (where print, a
    // picture or a second field at its own angle holds much of it), leaving the
    // region as it was.
    bool RelocateByDoubledAngles(const std::uint8_t* pFrame);
    // The share of the textured cells' score that the cells agreeing with the last
    // second estimate hold, 0..1 (0 when it found no direction).
    float SecondDirectionShare() const { return m_fSecondDirectionShare; }

    // ---- Scan lines ----
    void SampleLine(const std::uint8_t* pFrame, float fOffset, std::vector<std::uint8_t>& vSamples) const;
    // The same points, read from the pixel each falls in (Nearest, as above),
    // between pixel centres (Between, bilinear: edges then fall between pixels,
    // which small or slanted modules need), or as the mean of bilinear values on
    // five parallel lines one pixel apart (Band, against noise).
    void SampleLine(const std::uint8_t* pFrame, float fOffset, ELineSampling eSampling,
                    std::vector<std::uint8_t>& vSamples) const;

    // ---- Reading ----
    // Every attempt of the table in turn, on the region as located, until one reads
    // a code into m_Code: what Scan does past the repeat gate.
    bool ReadAttempts(const std::uint8_t* pFrame);
    // The first of them: the three voting lines through the centre, read as written;
    // true when two agree, with the code in m_Code.
    bool DecodeRegion(const std::uint8_t* pFrame);

    // ---- Where the code lies ----
    // The ends of the code of the last Scan that read one, in frame pixels: the
    // outer edges of its first and last bar in reading order (start guard first),
    // (x0, y0, x1, y1). Found by reading the lines of the final region again as the
    // attempts read them; false, pfEnds untouched, when none of them gives the code.
    // pFrame is the frame that Scan read. Changes nothing.
    bool FindCodeEnds(const std::uint8_t* pFrame, float (&pfEnds)[4]) const;

    // ---- State ----
    std::int32_t m_nWidth = 0;
    std::int32_t m_nHeight = 0;
    std::int32_t m_nCellsX = 0;
    std::int32_t m_nCellsY = 0;
    // The Sobel responses where the cell scores and angles read them, and only
    // there: the horizontal one (left minus right) along the top pixel row of every
    // row of cells, CellsY x W values, row j holding pixel row 8j; the vertical one
    // (top minus bottom) down the left pixel column of every column of cells,
    // H x CellsX values, row y holding pixel row y at the pixel columns 8i. A
    // response lies within +-1020 (4 x 255), so 16 bits hold it.
    std::unique_ptr<std::int16_t[]> m_pGradX;
    std::unique_ptr<std::int16_t[]> m_pGradY;
    std::unique_ptr<std::int32_t[]> m_pColumnScore;  // per cell; high where bars run across the columns
    std::unique_ptr<std::int32_t[]> m_pRowScore;     // per cell; high where bars run across the rows
    std::unique_ptr<float[]> m_pCellAngle;           // per cell, radians
    // Per measure (0 columns, 1 rows) and cell: the square of a bound of its score,
    // whether the score itself is in m_pColumnScore / m_pRowScore yet, and the
    // squared lengths of the cells' profiles; then the work space of the cut.
    std::vector<long long> m_vScoreBound[2];
    std::vector<std::uint8_t> m_vScored[2];
    std::vector<std::int32_t> m_vProfileNorms[2];
    std::vector<std::uint8_t> m_vBoundBins;
    std::vector<std::int32_t> m_vTopScores;
    std::vector<int> m_vCellsPastCut;  // in cell order
    // Three rows of horizontal sums at the cells' left pixel columns.
    std::vector<std::int16_t> m_vColumnSums;
    // Both scores of every cell as the percentile cut left them, for the second
    // estimate of the direction.
    std::vector<std::int32_t> m_vTextureColumnScore;
    std::vector<std::int32_t> m_vTextureRowScore;
    float m_fSecondDirectionShare = 0.0f;
    float m_fAngle = 0.0f;                           // across the bars; the scan lines run this way
    std::int32_t m_nCenterX = 0;
    std::int32_t m_nCenterY = 0;
    std::int32_t m_nPrevCenterX = 0;
    std::int32_t m_nPrevCenterY = 0;
    std::int32_t m_nExtentPos = 0;
    std::int32_t m_nExtentNeg = 0;
    EANCode m_Code;

private:
    // One row of the table of attempts, and the table.
    struct CAttempt;
    static const CAttempt s_attempts[];
    // The region the lines of an attempt go through.
    enum class ERegion { Located, DoubledAngles, WholeFrame };
    // Where the lines of the region being read stand, and what they gave.
    struct CRegionLines {
        bool bSampled = false;    // the middle line holds samples
        float fTilt = 0.0f;       // of the outer voting lines from the middle one
        bool bRead[3] = {};
        EANCode codes[3];
        bool bQuietGuard = false;  // a voting line's framed reading saw a start guard behind a quiet zone
    };
    // The centre, direction and extents of a region, kept to be put back.
    struct CRegion {
        float fAngle;
        std::int32_t nCenterX;
        std::int32_t nCenterY;
        std::int32_t nExtentPos;
        std::int32_t nExtentNeg;
    };

    bool HeldStill();
    // The gradient profiles of a cell: the vertical response down its left pixel
    // column, eight values m_nCellsX apart, and the horizontal one along its top
    // pixel row, eight values one after the other, each from its corner pixel on.
    const std::int16_t* ColumnProfile(int nCell) const {
        return m_pGradY.get() + static_cast<std::size_t>(8 * (nCell / m_nCellsX)) * m_nCellsX + nCell % m_nCellsX;
    }
    const std::int16_t* RowProfile(int nCell) const {
        return m_pGradX.get() + static_cast<std::size_t>(nCell / m_nCellsX) * m_nWidth + 8 * (nCell % m_nCellsX);
    }
    // The score of a cell in a measure (0 columns, 1 rows), computed on first ask.
    std::int32_t ExactScore(int nMeasure, int nCell);
    // The percentile cut of a measure over all cells.
    std::int32_t ScorePercentile(int nMeasure);
    bool EnterRegion(ERegion eRegion, const std::uint8_t* pFrame, const CRegion& located);
    // Where the line at fOffset meets the first and the last bar of m_Code, in
    // reading order (x0, y0, x1, y1); false when it does not read the code.
    bool MeetCode(const std::uint8_t* pFrame, float fOffset, std::vector<std::uint8_t>& vSamples,
                  EANLineBuffers& buffers, std::array<float, 4>& meeting) const;
    // Where sample nSample of the line SampleLine gives at fOffset lies in the frame.
    void PlaceSample(const std::uint8_t* pFrame, float fOffset, std::int32_t nSample, float* pfX, float* pfY) const;
    CRegion SaveRegion() const;
    void RestoreRegion(const CRegion& region);

    // The attempts and their gates (DecoderEANLines.cpp).
    bool ReadFramedVotingLines(const std::uint8_t* pFrame);
    bool ReadExtraLines(const std::uint8_t* pFrame);
    bool SweepLines(const std::uint8_t* pFrame);
    bool ReadUnevenVotingLines(const std::uint8_t* pFrame);
    bool ReadParallelUnevenLines(const std::uint8_t* pFrame);
    bool ReadUnevenSamples(const std::vector<std::uint8_t>& vSamples, EANCode& code);
    float VotingTilt(const std::vector<std::uint8_t>& vMiddle) const;
    bool SampleMiddleLine(const std::uint8_t* pFrame);
    bool LinesSampled() const { return m_Lines.bSampled; }
    bool QuietGuardSeen() const { return m_Lines.bSampled && m_Lines.bQuietGuard; }
    // Whether the framed reading of the region's voting lines saw a start guard
    // behind a quiet zone when the region was read before.
    bool QuietGuardSeenBefore() const { return m_bQuietGuardIn[static_cast<int>(m_eRegion)]; }
    // The framed reading of one line: its pixel values, and where they show a start
    // guard behind a quiet zone, the same line between pixel centres and then as a
    // band of parallel lines.
    ean::EFramedReading ReadLineFramed(const std::uint8_t* pFrame, float fOffset, const std::vector<std::uint8_t>& vSamples,
                                  EANCode& code);

    // The points of the leading coordinate that the scan lines through the centre
    // step through, from the centre backward and forward, for lines followed by
    // columns (0) and by rows (1); made anew when the centre moves.
    struct CLeadSteps {
        float fCentre = 0.0f;
        int nLimit = -1;
        std::size_t nStride = 0;
        std::vector<float> vBackward;
        std::vector<float> vForward;
        // The pixel offsets of the rows (columns) the points fall in.
        std::vector<std::ptrdiff_t> vBackwardOffsets;
        std::vector<std::ptrdiff_t> vForwardOffsets;
    };
    const CLeadSteps& LeadSteps(bool bByRows, float fCentre, int nLimit, std::size_t nStride) const;
    // A cache of what the centre alone decides; it changes no result.
    mutable CLeadSteps m_LeadSteps[2];

    // Reused from line to line and frame to frame; they grow to the longest line.
    std::vector<std::uint8_t> m_vLines[3];  // the voting lines: middle, then tilted either way
    std::vector<std::uint8_t> m_vExtraLine;
    std::vector<std::uint8_t> m_vResampled;
    EANLineBuffers m_LineBuffers;
    ean::CSweepBuffers m_SweepBuffers;

    CRegionLines m_Lines;
    bool m_bQuietGuardIn[3] = {};  // by region, for the frame being read
    ERegion m_eRegion = ERegion::Located;
    EEANAttempt m_eLastAttempt = EEANAttempt::None;
    bool m_bRepeatGate = true;
    IEANResultSink* m_pResultSink = nullptr;  // not owned
};
