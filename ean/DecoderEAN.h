#pragma once
// CDecoderEAN: the EAN-13 and UPC-A barcode reader. The recognition worker owns one
// for the life of its thread and calls Scan on every frame in which no QR code was
// read; nothing here is shared with other threads.
//
// Scan works in three stages:
//  - localisation (DecoderEANLocate.cpp): Sobel gradients, a repetition score per
//    8 x 8 cell, a percentile cut, an angle filter and an outlier cut on the cell
//    positions give the centre of a bar field, the direction across its bars and how
//    far the bars reach on either side of the line through the centre;
//  - scan lines (DecoderEANLines.cpp): three lines through the centre are sampled
//    about ten times per pixel and cut into dark and light runs;
//  - digits (DecoderEANDigits.cpp): each line is read from its start guard in
//    either direction, and two of the three lines must agree.
// A repeat gate keeps a code that stays where it was from being reported twice.
//
// The object owns its work buffers; they follow the frame size and are made anew
// only when it changes. The frame itself is borrowed for the duration of Scan.

#include <cstdint>
#include <memory>
#include <vector>

// A decoded code: left is the first seven digits as one number (first digit most
// significant), right the last six. Both 0 when no code is held.
struct EANCode {
    std::int32_t left = 0;
    std::int32_t right = 0;

    bool operator==(const EANCode&) const = default;
};

// A run of equal colour along a sample line.
struct EANRun {
    std::int32_t start = 0;   // index of its first sample
    std::int32_t length = 0;  // number of samples
    std::uint8_t colour = 0;  // 0 dark, 255 light
};

// How a scan line reads the frame at its points.
enum class ELineSampling { Nearest, Between, Band };

// A brightness extreme of a smoothed sample line.
struct EANExtremum {
    std::int32_t position = 0;    // index in the sample line
    std::int32_t brightness = 0;  // 0..255
};

// Working storage for reading one line into runs and digits. The decoder keeps
// one, so that once it has grown to the longest line a frame gives, reading a
// line allocates nothing; the forms of the line readers without it make their own.
struct EANLineBuffers {
    std::vector<std::int32_t> vSmooth;
    std::vector<EANExtremum> vExtrema;
    std::vector<std::int32_t> vThreshold;
    std::vector<EANRun> vRuns;
    std::vector<EANRun> vFramed;  // the runs of one symbol frame, turned over where light on dark
};

// Expected run lengths of one line, adapted as digits are read: for dark bars
// (index 0) and light spaces (index 1), W(m) and its sample count c(m) for a width of
// m = 1..4 modules (index 0 unused).
struct EANWidthModel {
    float m_fWidth[2][5] = {};
    std::int32_t m_nCount[2][5] = {};
};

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

class CDecoderEAN {
public:
    CDecoderEAN() = default;
    CDecoderEAN(const CDecoderEAN&) = delete;
    CDecoderEAN& operator=(const CDecoderEAN&) = delete;

    // ---- Per frame ----
    // True when a new code was read; it is then in m_Code and ReportResult hands it on.
    bool Scan(const std::uint8_t* pFrame, int nWidth, int nHeight);
    void ReportResult();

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
    static std::int32_t Percentile(const std::int32_t* pValues, int nCount);
    void LocateRegion();
    // A second estimate of the direction across the bars, for frames whose first
    // region gave no code: the magnitude-weighted mean of doubled gradient angles
    // over every pixel of the textured cells, which has no bias toward any angle;
    // then the cells that agree with it, and their region. False when it finds no
    // direction clearly different from the first one, leaving the region as it was.
    bool RelocateByDoubledAngles();

    // ---- Scan lines and bar runs ----
    void SampleLine(const std::uint8_t* pFrame, float fOffset, std::vector<std::uint8_t>& vSamples) const;
    // The same points, read from the pixel each falls in (Nearest, as above),
    // between pixel centres (Between, bilinear: edges then fall between pixels,
    // which small or slanted modules need), or as the mean of bilinear values on
    // five parallel lines one pixel apart (Band, against noise).
    void SampleLine(const std::uint8_t* pFrame, float fOffset, ELineSampling eSampling,
                    std::vector<std::uint8_t>& vSamples) const;
    static bool ExtractBarRuns(const std::vector<std::uint8_t>& vSamples, std::vector<EANRun>& vRuns);
    static bool ExtractBarRuns(const std::vector<std::uint8_t>& vSamples, std::vector<EANRun>& vRuns,
                               EANLineBuffers& buffers);
    // The same with a smoothing window of 2 nSmoothRadius + 1 samples, and each
    // threshold taken from the extremes up to nEnvelope places either side (0: the
    // two neighbours only, as above).
    static bool ExtractBarRuns(const std::vector<std::uint8_t>& vSamples, int nSmoothRadius, int nEnvelope,
                               std::vector<EANRun>& vRuns);
    static bool ExtractBarRuns(const std::vector<std::uint8_t>& vSamples, int nSmoothRadius, int nEnvelope,
                               std::vector<EANRun>& vRuns, EANLineBuffers& buffers);
    static void MergeExtrema(std::vector<EANExtremum>& vExtrema);

    // ---- Digits ----
    bool DecodeRegion(const std::uint8_t* pFrame);
    // Two of the three lines must agree; the middle line (0) is asked first.
    static bool VoteLines(const bool (&bRead)[3], const EANCode (&codes)[3], EANCode& winner);
    static bool DecodeLine(const std::vector<std::uint8_t>& vSamples, EANCode& code);
    static bool DecodeLine(const std::vector<std::uint8_t>& vSamples, EANCode& code, EANLineBuffers& buffers);
    static int FindStartGuard(const std::vector<EANRun>& vRuns);
    static bool ReadDigits(const std::vector<EANRun>& vRuns, int nGuard, std::int32_t (&digits)[13]);
    // pGroup points at the first run of the group in reading order; nStep is +1 when
    // reading forward along the line and -1 when reading backward.
    static int MatchDigit(const EANRun* pGroup, int nStep, EANWidthModel& model, bool* pOdd);
    static int PatternDistance(const EANRun* pGroup, int nStep, const EANWidthModel& model,
                               const std::uint8_t* pPattern);
    static bool CheckAndCompose(std::int32_t (&digits)[13], EANCode& code);

    // ---- Second reading (DecoderEANRetry.cpp) ----
    // Runs only for lines that gave no agreeing code. The runs are cut with
    // smoothing windows narrower than the usual one, then with thresholds from a
    // wider envelope of extremes; a code is accepted only inside a complete symbol frame:
    // a guard with a quiet zone before it, the centre and end guards where the
    // module width puts them, a quiet zone behind. Every group is matched on its
    // own, scaled to its seven modules.
    // pCouldHold, when given, tells whether any pass cut enough runs for a symbol:
    // when none did, reading the same line more finely cannot find one either,
    // since that only moves edges and lowers noise; it adds no edges.
    static bool RetryLine(const std::vector<std::uint8_t>& vSamples, EANCode& code, bool* pCouldHold = nullptr);
    static bool RetryLine(const std::vector<std::uint8_t>& vSamples, EANCode& code, EANLineBuffers& buffers,
                          bool* pCouldHold = nullptr);
    // Whether the line, cut without smoothing, gives runs enough for a symbol frame
    // and a quiet zone on either side. The second reading smooths less than the
    // usual one but still smooths, which merges edges: a line that fails here has
    // given no code to it on any frame we hold, so it is not read again.
    static bool CutsSymbolRuns(const std::vector<std::uint8_t>& vSamples, EANLineBuffers& buffers);
    // Index of the first run at or after nFrom that starts such a frame, or -1.
    static int FindFramedGuard(const std::vector<EANRun>& vRuns, int nFrom);
    // Reads the twelve groups of the frame at nGuard, the code lying forward along
    // the line or (bBackward) the other way round; fills digits[1..12]. Up to four
    // groups that match no pattern clearly are matched against the element widths
    // learnt from the clear ones.
    static bool ReadFramedDigits(const std::vector<EANRun>& vRuns, int nGuard, bool bBackward,
                                 std::int32_t (&digits)[13]);
    // Pattern number (as MatchDigit gives it) of four runs scaled to seven modules,
    // or -1 when no pattern fits clearly. bLeft allows the even set.
    static int MatchScaledDigit(const EANRun* pGroup, int nStep, bool bLeft);

    // ---- State ----
    std::int32_t m_nWidth = 0;
    std::int32_t m_nHeight = 0;
    std::int32_t m_nCellsX = 0;
    std::int32_t m_nCellsY = 0;
    std::unique_ptr<std::int32_t[]> m_pGradX;        // left minus right
    std::unique_ptr<std::int32_t[]> m_pGradY;        // top minus bottom
    std::unique_ptr<std::int32_t[]> m_pColumnScore;  // per cell; high where bars run across the columns
    std::unique_ptr<std::int32_t[]> m_pRowScore;     // per cell; high where bars run across the rows
    std::unique_ptr<float[]> m_pCellAngle;           // per cell, radians
    // Both scores of every cell as the percentile cut left them, for the second
    // estimate of the direction.
    std::vector<std::int32_t> m_vTextureColumnScore;
    std::vector<std::int32_t> m_vTextureRowScore;
    float m_fAngle = 0.0f;                           // across the bars; the scan lines run this way
    std::int32_t m_nCenterX = 0;
    std::int32_t m_nCenterY = 0;
    std::int32_t m_nPrevCenterX = 0;
    std::int32_t m_nPrevCenterY = 0;
    std::int32_t m_nExtentPos = 0;
    std::int32_t m_nExtentNeg = 0;
    EANCode m_Code;

private:
    bool HeldStill();
    bool RetryRegion(const std::uint8_t* pFrame);
    // The second reading of one line (see RetryLine); pCouldHold as there.
    bool ReadLineAgain(const std::uint8_t* pFrame, float fOffset, const std::vector<std::uint8_t>* pSamples,
                       EANCode& code, bool* pCouldHold = nullptr);

    // Reused from line to line and frame to frame; they grow to the longest line.
    std::vector<std::uint8_t> m_vLines[3];  // the voting lines: middle, then tilted either way
    std::vector<std::uint8_t> m_vExtraLine;
    std::vector<std::uint8_t> m_vResampled;
    EANLineBuffers m_LineBuffers;

    bool m_bRepeatGate = true;
    IEANResultSink* m_pResultSink = nullptr;  // not owned
};
