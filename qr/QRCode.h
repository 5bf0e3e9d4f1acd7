#pragma once
// CQRCode: the QR symbol reader. The recognition worker owns one and calls Read once
// or twice per frame, on its own thread; nothing here is shared with other threads.
//
// Read takes a grayscale frame and its binary image (both borrowed for the call),
// locates a symbol (finder patterns, frame and version, perspective mapping, module
// sampling) and decodes the module matrix into m_pText. The locating stages fill the
// geometry and m_pModules; the decoding stages fill m_pFunctionMap, m_nMask,
// m_nECLevel and the text.

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "qr/BinaryColumns.h"
#include "qr/Contour.h"
#include "qr/Geometry.h"
#include "qr/ImageView.h"

// Wide characters of m_pText, the terminator included: the longest text a symbol can
// carry is the 7089 digits of a numeric version 40-L symbol.
inline constexpr int QR_TEXT_CAPACITY = 7089 + 1;

enum QRState : std::int32_t {
    QRS_LOCATED = 0,        // a symbol frame and version were found
    QRS_NO_PATTERNS = 1,    // the search is running or found no finder pattern
    QRS_PATTERNS_ONLY = 2,  // finder patterns were found, but no symbol frame
};

class CQRCode {
public:
    CQRCode();
    ~CQRCode();
    CQRCode(const CQRCode&) = delete;
    CQRCode& operator=(const CQRCode&) = delete;

    // ---- Locating (frame to module matrix) ----
    // The whole reading of one frame: locate, map, sample, decode. True when a
    // symbol was decoded into m_pText.
    bool Read(const std::uint8_t* pImgGrayscale, const std::uint8_t* pImgBinarized, int nWidth, int nHeight);

    // A confirmed finder pattern: its rectangle and whether its centre is light.
    struct CFinderPattern {
        QRRect m_rcBounds;
        std::uint8_t m_bInverted = 0;
    };
    using CPatternList = std::list<CFinderPattern>;

    // The stages, in the order Read runs them. Each reads the state the previous
    // ones left and fails without reading outside the frame.
    bool Locate();
    // Goes on from where the last Locate of this frame stopped: the next triple of
    // the known patterns, then further columns.
    bool LocateNext();
    bool FindFinderPatterns(std::uint32_t& nCounter, CPatternList& patterns);
    bool SelectTriple(CPatternList& patterns);
    bool DetermineVersion();
    bool BuildMapping();
    bool FindFourthCorner(QRPoint* pCorner);
    bool BuildGrid();
    bool SampleModules(bool bRowMajor);
    // The same layouts read from the binary image at the module centres.
    bool SampleBinaryModules(bool bRowMajor);

    // Helpers of the stages, open to tests.
    bool FindColourChange(int x, int y, int nDirection, int nToSkip, int* pResult) const;
    // The first nCount colour changes walking from (x, y) along its row.
    bool FindColourChanges(int x, int y, int nDirection, int nCount, int* pEdges) const;
    bool WalkToEdge(QRPoint ptStart, QRPoint vDirection, int nToSkip, QRPoint* pEdge) const;
    bool ReadVersionBits(bool bTopRight, std::uint8_t nValues[5]) const;
    bool RefineEdgeLine(QRSegment& segment, QRPoint ptReference, float fLimit) const;
    bool SegmentTouchesColour(const QRSegment& segment) const;
    bool FindAlignmentPattern(const QRRect& rcWindow, QRPoint* pCentre) const;
    void RefineModules(bool bRowMajor, int nThreshold);

    // ---- Second chances ----
    // For a frame that the written readings (Read on the global binary image, and
    // on the local one where the recognition order gives it) left without a
    // symbol: reads it again with what those leave out. Finder patterns of either
    // polarity do not hide each other, every triple of one polarity that could be
    // a symbol is tried (best first, a bounded number), a version that the version
    // blocks do not give is taken from the patterns' distance and its neighbours,
    // the mapping is solved again through the alignment pattern, and a symbol cut
    // by the frame's border is read inside a light margin. Whatever it reads is a
    // symbol that decoded with its error correction intact. True when one did.
    bool ReadSecondChances(const std::uint8_t* pImgGrayscale, const std::uint8_t* pImgBinarized, int nWidth, int nHeight);
    // Whether the last reading's search refused, at the contour checks only, three
    // finder look-alikes placed like one symbol's corners: a symbol whose light
    // rings blur closed under the global threshold, which the local one may open.
    bool NearMissesLookLikeSymbol() const;
    // Whether the binary image of the last reading holds what looks like finder
    // patterns pressed into two or more of its corners: a symbol cropped without
    // its quiet zone, which the light margin of the second chances completes.
    bool FindersInFrameCorners() const;

    // ---- Decoding (module matrix to text) ----
    // Decodes m_pModules (element [row * N + column]) of m_nVersion into m_pText.
    // Changes m_pModules (the mask is removed), so it runs once per sampled matrix.
    bool Decode();
    void BuildFunctionMap();
    bool DecodeFormatInfo();
    void Unmask();
    bool ExtractCodewords(std::uint8_t* pCodewords, int nCount);
    bool CorrectBlocks(const std::uint8_t* pCodewords, int nCount, std::vector<std::int32_t>& vData);

    // ---- State, in the order the stages fill it ----
    const std::uint8_t* m_pImgGrayscale = nullptr;  // not owned
    const std::uint8_t* m_pImgBinarized = nullptr;  // not owned
    std::int32_t m_nWidth = 0;
    std::int32_t m_nHeight = 0;
    std::int32_t m_nState = QRS_LOCATED;
    std::uint8_t m_bInverted = 0;
    std::uint8_t m_bFast = 0;

    // Centres of the chosen finder patterns, module sizes measured at each along
    // the symbol's horizontal (H) and vertical (V) axis, and those axes as unit vectors.
    QRPoint m_ptTopLeft, m_ptTopRight, m_ptBottomLeft;
    float m_fModTopLeftH = 0.0f, m_fModTopLeftV = 0.0f;
    float m_fModTopRightH = 0.0f, m_fModTopRightV = 0.0f;
    float m_fModBottomLeftH = 0.0f, m_fModBottomLeftV = 0.0f;
    float m_fModTop = 0.0f, m_fModLeft = 0.0f;
    QRPoint m_vTopLeftH, m_vTopRightH, m_vBottomLeftH;
    QRPoint m_vTopLeftV, m_vTopRightV, m_vBottomLeftV;

    std::int32_t m_nVersion = 0;
    std::int32_t m_nDimension = 0;
    std::int32_t m_nAlignCount = 0;
    std::unique_ptr<QRPoint[]> m_pGrid;  // (m_nDimension + 2)^2 pixel positions, row-major
    std::unique_ptr<std::uint8_t[]> m_pModules;      // m_nDimension^2 bytes, 1 = dark
    std::unique_ptr<std::uint8_t[]> m_pFunctionMap;  // written by the decoder, for m_nFunctionMapVersion
    std::int32_t m_nMask = 0;
    std::int32_t m_nECLevel = 0;
    qr::QRMapping m_Mapping;  // module coordinates to frame pixels
    std::unique_ptr<char16_t[]> m_pText;  // QR_TEXT_CAPACITY wide characters, zero-terminated

private:
    // The frame and its binary image of the current call, every read checked.
    qr::CImageView Binary() const { return {m_pImgBinarized, m_nWidth, m_nHeight}; }
    qr::CImageView Grayscale() const { return {m_pImgGrayscale, m_nWidth, m_nHeight}; }
    // The binary value of the chosen symbol's dark modules.
    std::uint8_t DarkPixel() const { return qr::DarkValue(m_bInverted != 0); }

    // ---- Locating internals ----
    bool MapSampleDecode();
    bool TryTriples();
    bool ScanColumn(int x, CPatternList& patterns);
    bool ConfirmCandidate(int x, const int* pVertical, CPatternList& patterns);
    void NoteNearMiss(const int* h, const int* pVertical, std::uint8_t bInverted);
    // The horizontal runs through a row position: the three colour changes on each
    // side of the run that holds it, kept for every other position of that run.
    // The run's own ends come first; the two changes beyond them on each side only
    // for a candidate whose centre run passes the test across and down.
    struct CRowEdges {
        std::uint32_t nStamp = 0;    // the Locate that found them
        int nFirst = 0, nLast = -1;  // the run's pixels
        bool bBounded = false;       // a change on each side of the run
        bool bComplete = false;      // the changes beyond are known
        bool bPattern = false;       // three changes each way, in the finder's proportions
        int h[6] = {};
    };
    bool HorizontalEdges(int x, int y, const int* pVertical, int h[6]);
    void FindRowRun(int x, int y, CRowEdges& row) const;
    void CompleteRowEdges(int y, CRowEdges& row) const;
    bool TraceRings(const int* h, const int* pVertical, int y, CContour& inner, CContour& outer);
    void StartSearch();
    bool SearchExhausted(const CPatternList& patterns) const;
    static bool SimilarPatterns(const CFinderPattern& a, const CFinderPattern& b, const CFinderPattern& c);
    void OrientTriple(QRPoint A, QRPoint B, QRPoint C, float* pCosineA);
    // The top-left pattern is ptCorner; the other two take their places clockwise.
    void PlaceCorners(QRPoint ptCorner, QRPoint P1, QRPoint P2);
    bool MeasureTriple();
    bool LegsAgree() const;
    float EstimateVersion() const;
    void SetVersion(int nVersion);
    // Second chances.
    // Tries the triples of the frame's patterns; pTriples, when given, receives how
    // many could be a symbol's corners.
    bool ReadAnyTriple(bool bPatternsKnown, int* pTriples);
    bool TryTriple(const CFinderPattern& a, const CFinderPattern& b, const CFinderPattern& c);
    bool TryCorner(QRPoint ptCorner, QRPoint P1, QRPoint P2);
    bool MapSampleDecodeOrRealign();
    bool RealignAndDecode();
    bool MapThroughEdgeLines();
    void FindAlignmentRuns(QRPoint ptExpected, float fModule, std::vector<QRPoint>& vCentres) const;
    bool SampleAndDecode();
    bool ReadWithMargin();
    bool FinderInCorner(int nCornerX, int nCornerY) const;
    bool PatternsNearBorder() const;
    unsigned VersionFromBlock(bool bTopRight, float fEstimate) const;
    void RefineWithAlignment(const QRPoint ptModules[4], QRPoint ptModule, const QRRect& rcWindow);
    // The grey value at each point of the current grid (CImageView::kOutside where
    // a point leaves the frame), or nullptr without a grid.
    const std::int16_t* GridGreys();
    // Classifies and corrects the grid's modules into m_vGridModules, row-major.
    bool SampleGridModules();

    CPatternList m_Patterns;            // the finder patterns of the current frame
    std::uint32_t m_nColumnCounter = 0;  // columns of the current frame scanned so far
    CContour m_ContourInner, m_ContourOuter;  // scratch of the candidate traces
    CContourMemo m_ContourMemo;               // the walks of the candidate traces over this image
    CBinaryColumns m_Columns;         // the binary image's columns, packed as the scan reaches them
    std::vector<int> m_vTransitions;  // scratch of the column scan, kept to avoid reallocation
    std::vector<CRowEdges> m_vRowEdges;  // per row and half of the frame, the last horizontal walks of this frame
    std::uint32_t m_nRowStamp = 0;
    std::vector<std::int16_t> m_vGridGreys;  // GridGreys of the current grid; emptied by BuildGrid
    std::vector<std::uint8_t> m_vGridModules;  // the grid's row-major, corrected modules; emptied by BuildGrid
    std::uint8_t m_nGridModulesInverted = 0;   // and the polarity they were taken with
    std::int32_t m_nFunctionMapVersion = 0;
    bool m_bSeparatePolarities = false;  // the second chances' search: a pattern hides only its own polarity
    // How many module sizes each edge line of the corner search may travel, outward
    // or back inward, before it gives up. A symbol seen at a slant of a third of a
    // right angle puts its corner some 16 modules from the parallelogram corner of
    // the three centres; the second chances allow twice the written reach.
    static constexpr float kEdgeSearchModules = 20.0f;
    float m_fEdgeSearchModules = kEdgeSearchModules;
    std::vector<CFinderPattern> m_vFramePatterns;  // every pattern the current search confirmed
    static constexpr std::size_t kMaxNearMisses = 16;
    std::vector<CFinderPattern> m_vNearMisses;     // look-alikes the contour checks refused, their runs' boxes
    bool m_bPatternsHidden = false;      // the search passed over a candidate inside a pattern of the other polarity
    bool m_bSearchDone = false;          // the search has been through every column (or hit its limits)
    int m_nCandidates = 0;            // work done by the current Locate, against its limits
    int m_nConfirmations = 0;
};
