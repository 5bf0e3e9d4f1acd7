/*
 * Checks the locating stages of CQRCode, and the full Read, against images whose content is known
 * in advance. Most tests encode text with libqrencode into a CMatrix, render it as a grey frame,
 * binarize that and compare what the reader finds with the matrix; others draw bare patterns or
 * set pixels by hand. The stages pass their results on through the reader's members, so a test
 * either runs them in order or fills in the members that the stage under test needs. The reader
 * holds raw pointers into the frame, which must outlive its use.
 */
#include <gtest/gtest.h>
#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "qr/QRDecoding.h"
#include "qr/QRCode.h"
#include "qr/VersionTables.h"
#include "tools/testsupport/SymbolImage.h"

namespace {

// A default-constructed matrix has N = 0 and no modules. At and Flip do no range check, so row and
// column must both lie in 0 to N - 1.
struct CMatrix {
    int N = 0;
    std::vector<std::uint8_t> vModules;  // [row * N + column], 1 = dark
    std::uint8_t At(int r, int c) const { return vModules[static_cast<std::size_t>(r) * N + c]; }
    void Flip(int r, int c) { vModules[static_cast<std::size_t>(r) * N + c] ^= 1; }
};

CMatrix Encode(const char* pszText, int nVersion, QRecLevel eLevel = QR_ECLEVEL_M) {
    CMatrix matrix;
    // The unique_ptr frees the library's symbol on each way out. The last argument, 1, keeps the
    // text case-sensitive. The library may choose a larger version when the text does not fit, so
    // callers that depend on the size compare N with the wanted dimension.
    std::unique_ptr<QRcode, void (*)(QRcode*)> pCode(QRcode_encodeString(pszText, nVersion, eLevel, QR_MODE_8, 1),
                                                     QRcode_free);
    if (!pCode) return matrix;
    matrix.N = pCode->width;
    matrix.vModules.resize(static_cast<std::size_t>(matrix.N) * matrix.N);
    // The library keeps flags about the module's role in the upper bits of each byte. Bit 0 alone
    // is the colour, and without the mask the comparisons with sampled 0 and 1 values would fail.
    for (std::size_t i = 0; i < matrix.vModules.size(); ++i) matrix.vModules[i] = pCode->data[i] & 1;
    return matrix;
}

// A binary image the way the global binarization would make it: dark below the middle grey.
std::vector<std::uint8_t> Binarize(const std::vector<std::uint8_t>& vFrame) {
    std::vector<std::uint8_t> vBinary(vFrame.size());
    for (std::size_t i = 0; i < vFrame.size(); ++i) vBinary[i] = vFrame[i] < 125 ? 0 : 255;
    return vBinary;
}

struct CFrame {
    int nWidth, nHeight;
    std::vector<std::uint8_t> vGrey, vBinary;
};

// The placement is taken by value, and the binary image is derived from the finished grey one, so
// the two have the same size and describe the same picture.
CFrame RenderFrame(const CMatrix& matrix, CSymbolPlacement placement, int nWidth, int nHeight) {
    CFrame frame{nWidth, nHeight, RenderSymbolFrame(matrix.vModules, matrix.N, placement, nWidth, nHeight), {}};
    frame.vBinary = Binarize(frame.vGrey);
    return frame;
}

// Hands the frame to the reader as Read would, for tests that run single stages.
void SetFrame(CQRCode& reader, const CFrame& frame) {
    // No pixels are copied here. The frame has to stay alive, with its vectors unchanged in size,
    // for as long as the reader runs stages on it.
    reader.m_pImgGrayscale = frame.vGrey.data();
    reader.m_pImgBinarized = frame.vBinary.data();
    reader.m_nWidth = frame.nWidth;
    reader.m_nHeight = frame.nHeight;
}

// Locates and samples without decoding; true when every stage up to sampling worked.
bool LocateAndSample(CQRCode& reader, const CFrame& frame, bool bRowMajor) {
    SetFrame(reader, frame);
    // The && chain keeps the order and stops at the first failure, so no stage runs on results
    // that an earlier one did not deliver.
    return reader.Locate() && reader.BuildMapping() && reader.BuildGrid() && reader.SampleModules(bRowMajor);
}

// Expects a row-major sample of the same dimension as the matrix, so it belongs after a successful
// LocateAndSample with bRowMajor set. The comparison yields 0 or 1, which makes the sum the number
// of differing modules.
int CountWrongModules(const CQRCode& reader, const CMatrix& matrix) {
    int nWrong = 0;
    for (int r = 0; r < matrix.N; ++r)
        for (int c = 0; c < matrix.N; ++c)
            nWrong += reader.m_pModules[static_cast<std::size_t>(r) * matrix.N + c] != matrix.At(r, c);
    return nWrong;
}

TEST(Locate, SamplesRenderedSymbolsModuleForModule) {
    struct Case {
        int nVersion;
        float fModule, fAngle;
        bool bInverted;
        int nWidth, nHeight;
    };
    // The cases vary version, scale, rotation and polarity. The tightest fit is version 6 at 40
    // degrees: 41 modules of 4 pixels make a side of 164, which spans about 231 of the 240 rows
    // once turned.
    const Case cases[] = {
        {1, 4.0f, 0.0f, false, 320, 240},   {2, 5.0f, 0.0f, false, 320, 240},   {3, 4.0f, 10.0f, false, 320, 240},
        {4, 3.5f, -25.0f, false, 320, 240}, {5, 3.0f, 0.0f, true, 320, 240},    {6, 4.0f, 40.0f, false, 320, 240},
        {7, 3.0f, 0.0f, false, 320, 240},   {10, 3.0f, 5.0f, false, 640, 480},  {15, 3.0f, -8.0f, true, 640, 480},
        {22, 3.0f, 0.0f, false, 640, 480},  {2, 6.0f, 90.0f, false, 320, 240},  {3, 4.0f, 180.0f, false, 320, 240},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "version " << c.nVersion << ", module " << c.fModule << ", angle "
                                        << c.fAngle << (c.bInverted ? ", inverted" : ""));
        CMatrix matrix = Encode("moxel test", c.nVersion);
        // Stops the case if encoding failed (N = 0) or the library went to a larger version; the
        // later comparisons would mean nothing then.
        ASSERT_EQ(matrix.N, qr::Dimension(c.nVersion));
        CSymbolPlacement placement;
        placement.m_fModule = c.fModule;
        placement.m_fAngle = c.fAngle;
        placement.m_bInverted = c.bInverted;
        // The fractional offsets move the symbol off the pixel raster. A version 1 symbol with
        // 4-pixel modules has its left edge at 163.3 - 42 = 121.3, inside a pixel and not between
        // two.
        placement.m_fCentreX = c.nWidth * 0.5f + 3.3f;
        placement.m_fCentreY = c.nHeight * 0.5f - 2.7f;
        CFrame frame = RenderFrame(matrix, placement, c.nWidth, c.nHeight);
        CQRCode reader;
        ASSERT_TRUE(LocateAndSample(reader, frame, true));
        EXPECT_EQ(reader.m_nState, QRS_LOCATED);
        EXPECT_EQ(reader.m_nVersion, c.nVersion);
        EXPECT_EQ(reader.m_bInverted, c.bInverted ? 1 : 0);
        EXPECT_EQ(CountWrongModules(reader, matrix), 0);
    }
}

TEST(Locate, TransposedLayoutReflectsAboutTheDiagonal) {
    CMatrix matrix = Encode("transposed", 2);
    CSymbolPlacement placement;
    placement.m_fModule = 4.0f;
    placement.m_fCentreX = 160.0f;
    placement.m_fCentreY = 120.0f;
    CFrame frame = RenderFrame(matrix, placement, 320, 240);
    CQRCode reader;
    // With bRowMajor false, the element at index c * N + r holds module (r, c), so the loop below
    // swaps the indices on the reader's side only.
    ASSERT_TRUE(LocateAndSample(reader, frame, false));
    const int N = matrix.N;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) ASSERT_EQ(reader.m_pModules[static_cast<std::size_t>(c) * N + r], matrix.At(r, c));
    // In particular element [0 * N + 8] holds module (row 8, column 0): make it the
    // one module that differs between the layouts.
    matrix.vModules[8 * N + 0] = 1;
    matrix.vModules[0 * N + 8] = 0;
    // The assignment replaces the buffers the reader was pointing at. LocateAndSample hands over
    // the new ones before any stage reads a pixel.
    frame = RenderFrame(matrix, placement, 320, 240);
    ASSERT_TRUE(LocateAndSample(reader, frame, false));
    EXPECT_EQ(reader.m_pModules[0 * N + 8], 1);
    // Sampling alone is repeated: the grid from the call above is still in the reader, and only
    // the layout of the output changes. The same index now means row 0, column 8, which was set
    // light.
    ASSERT_TRUE(reader.SampleModules(true));
    EXPECT_EQ(reader.m_pModules[0 * N + 8], 0);
}

// Three finder patterns drawn on light ground, centred where the case says.
CFrame FinderFrame(const std::vector<QRPoint>& vCentres) {
    // The centre must lie at least 14 pixels inside the 300-pixel frame, because the drawing loop
    // writes without clipping. A pattern centred on 100 covers pixels 86 to 113, which is 7
    // modules of 4 pixels.
    CFrame frame{300, 300, std::vector<std::uint8_t>(300 * 300, 255), {}};
    constexpr int kModule = 4;
    for (QRPoint pt : vCentres) {
        int x0 = static_cast<int>(pt.x) - 14, y0 = static_cast<int>(pt.y) - 14;
        for (int y = 0; y < 7 * kModule; ++y) {
            for (int x = 0; x < 7 * kModule; ++x) {
                int r = y / kModule, c = x / kModule;
                bool bRing = r == 0 || r == 6 || c == 0 || c == 6;
                bool bCentre = r >= 2 && r <= 4 && c >= 2 && c <= 4;
                if (bRing || bCentre) frame.vGrey[static_cast<std::size_t>(y0 + y) * 300 + x0 + x] = 0;
            }
        }
    }
    // The drawing holds nothing but 0 and 255, so the grey image can serve as the binary one
    // without a threshold.
    frame.vBinary = frame.vGrey;
    return frame;
}

TEST(Locate, TripleOrientationInEveryListOrder) {
    struct Case {
        const char* pszWhat;
        QRPoint ptA, ptB, ptC;  // list order
        QRPoint ptTopLeft, ptTopRight, ptBottomLeft;
        bool bFast;
    };
    // P is the corner of the right angle, with Q to its right and R below it.
    const QRPoint P{100, 100}, Q{200, 100}, R{100, 200};
    // Mirrored left to right: the top-right is the pattern clockwise of the corner.
    const QRPoint Pm{200, 100}, Qm{100, 100}, Rm{200, 200};
    // The expected roles follow from geometry, not from list order; bFast is expected exactly when
    // the corner pattern comes first. In the mirrored cases the corner is (200, 100). Taking (200,
    // 200) as top-right and (100, 100) as bottom-left gives the cross product 0 * 0 - 100 * (-100)
    // = 10000, positive as for P, Q and R, so the turning sense is the same.
    const Case cases[] = {
        {"P Q R", P, Q, R, P, Q, R, true},     {"P R Q", P, R, Q, P, Q, R, true},
        {"Q P R", Q, P, R, P, Q, R, false},    {"Q R P", Q, R, P, P, Q, R, false},
        {"R P Q", R, P, Q, P, Q, R, false},    {"R Q P", R, Q, P, P, Q, R, false},
        {"mirrored", Pm, Qm, Rm, Pm, Rm, Qm, true}, {"mirrored, other order", Rm, Qm, Pm, Pm, Rm, Qm, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CFrame frame = FinderFrame({c.ptA, c.ptB, c.ptC});
        CQRCode reader;
        SetFrame(reader, frame);
        CQRCode::CPatternList patterns;
        for (QRPoint pt : {c.ptA, c.ptB, c.ptC}) patterns.push_back({{pt.x - 14, pt.y - 14, pt.x + 14, pt.y + 14}, 0});
        ASSERT_TRUE(reader.SelectTriple(patterns));
        // A successful selection takes its three patterns out of the list, so the caller can go on
        // with what is left.
        EXPECT_TRUE(patterns.empty());
        EXPECT_EQ(reader.m_ptTopLeft, c.ptTopLeft);
        EXPECT_EQ(reader.m_ptTopRight, c.ptTopRight);
        EXPECT_EQ(reader.m_ptBottomLeft, c.ptBottomLeft);
        EXPECT_EQ(reader.m_bFast, c.bFast ? 1 : 0);
        EXPECT_NEAR(reader.m_fModTopLeftH, 4.0f, 0.3f);
        EXPECT_NEAR(reader.m_fModBottomLeftV, 4.0f, 0.3f);
    }
}

TEST(Locate, TriplesThatAreNoSymbol) {
    CFrame frame = FinderFrame({{100, 100}, {200, 100}, {100, 200}});
    CQRCode reader;
    SetFrame(reader, frame);
    // Mixed polarity is never a triple, and the list stays as it was.
    CQRCode::CPatternList patterns = {{{86, 86, 114, 114}, 0}, {{186, 86, 214, 114}, 1}, {{86, 186, 114, 214}, 0}};
    EXPECT_FALSE(reader.SelectTriple(patterns));
    EXPECT_EQ(patterns.size(), 3u);
    // Rectangles where the picture shows no pattern: the walk to the edge runs off
    // the frame, so the triple is not taken (and not measured with garbage).
    patterns = {{{0, 0, 20, 20}, 0}, {{280, 0, 300, 20}, 0}, {{0, 280, 20, 300}, 0}};
    EXPECT_FALSE(reader.SelectTriple(patterns));
    // A triple of very different sizes is none either; the three similar patterns
    // after it are taken.
    patterns = {{{80, 80, 120, 120}, 0}, {{86, 86, 114, 114}, 0}, {{186, 86, 214, 114}, 0}, {{86, 186, 114, 214}, 0}};
    // The first pattern becomes 80 pixels wide against 28 for the others. Its centre stays at
    // (100, 100), the same as that of the second one, so size is what sets it apart.
    patterns.front().m_rcBounds = {60, 60, 140, 140};
    ASSERT_TRUE(reader.SelectTriple(patterns));
    EXPECT_EQ(patterns.size(), 1u);
    EXPECT_EQ(reader.m_ptTopLeft, (QRPoint{100, 100}));
}

TEST(Locate, VersionSevenWithDamagedVersionBlocks) {
    struct Case {
        int nTopRightErrors, nBottomLeftErrors;
        bool bLocated;
    };
    // One block with at most three wrong bits is enough, whichever it is. With four wrong in both,
    // the version stays 0 and the state stops at QRS_PATTERNS_ONLY.
    const Case cases[] = {{0, 0, true}, {3, 0, true}, {3, 4, true}, {4, 0, true}, {4, 3, true}, {4, 4, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.nTopRightErrors << " bits wrong top right, " << c.nBottomLeftErrors
                                        << " bottom left");
        CMatrix matrix = Encode("version seven", 7);
        const int N = matrix.N;
        // Bit i of the top-right block is module (i / 3, N - 11 + i % 3); the
        // bottom-left block is its transpose.
        for (int i = 0; i < c.nTopRightErrors; ++i) matrix.Flip((i * 5) / 3 % 6, N - 11 + (i * 5) % 3);
        // Steps of five spread the damage over different modules of the block. With N = 45, four
        // errors flip bits 0, 5, 10 and 15, which here are (34, 0), (36, 1), (35, 3) and (34, 5).
        for (int i = 0; i < c.nBottomLeftErrors; ++i) matrix.Flip(N - 11 + (i * 5) % 3, (i * 5) / 3 % 6);
        CSymbolPlacement placement;
        placement.m_fModule = 4.0f;
        placement.m_fCentreX = 160.0f;
        placement.m_fCentreY = 120.0f;
        CFrame frame = RenderFrame(matrix, placement, 320, 240);
        CQRCode reader;
        SetFrame(reader, frame);
        EXPECT_EQ(reader.Locate(), c.bLocated);
        EXPECT_EQ(reader.m_nState, c.bLocated ? QRS_LOCATED : QRS_PATTERNS_ONLY);
        EXPECT_EQ(reader.m_nVersion, c.bLocated ? 7 : 0);
    }
}

TEST(Locate, GridRingMustLieInsideTheFrame) {
    // A version-1 symbol of 4-pixel modules whose outside ring ends at pixel 99 of
    // a 100-pixel frame, and the same one pixel further right.
    struct Case {
        float fOffsetX;
        bool bBuilt;
    };
    // The ring's module centres lie at -0.5 and 21.5. On the right, 21.5 * 4 + 13 = 99 is the last
    // column and an offset of 14 gives 100, which is outside. On the left, -0.5 * 4 + 2 = 0 just
    // fits, while an offset of 0.4 gives -1.6, which rounds to -1.
    const Case cases[] = {{13.0f, true}, {14.0f, false}, {2.0f, true}, {0.4f, false}};
    std::vector<std::uint8_t> vGrey(100 * 100, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fOffsetX);
        CQRCode reader;
        reader.m_pImgGrayscale = vGrey.data();
        reader.m_pImgBinarized = vGrey.data();
        reader.m_nWidth = 100;
        reader.m_nHeight = 100;
        // Version, dimension and mapping are set by hand in place of Locate and BuildMapping, so
        // the result depends on the geometry alone. The image is one flat grey.
        reader.m_nVersion = 1;
        reader.m_nDimension = 21;
        reader.m_Mapping = {{4.0f, 0.0f, c.fOffsetX, 0.0f, 4.0f, 10.0f, 0.0f, 0.0f, 1.0f}};
        EXPECT_EQ(reader.BuildGrid(), c.bBuilt);
    }
}

TEST(Locate, NeighbourCorrectionOfLoneModules) {
    // Module centres of a version-1 symbol at (4c + 12, 4r + 12): a chequerboard of
    // 40 and 200, so the symbol's threshold lies between them, with three spots
    // where the threshold alone would be wrong.
    const int N = 21;
    int nValue[N][N];
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) nValue[r][c] = (r + c) % 2 ? 40 : 200;
    // Sets a module and its four direct neighbours, so r and c must not be on the symbol's border.
    // The three calls are five modules apart along the diagonal, and their crosses do not overlap.
    auto cross = [&](int r, int c, int nCentre, int nAcross, int nDown) {
        nValue[r][c] = nCentre;
        nValue[r][c - 1] = nValue[r][c + 1] = nAcross;
        nValue[r - 1][c] = nValue[r + 1][c] = nDown;
    };
    cross(5, 5, 90, 40, 40);      // lighter than all four dark neighbours, yet below the threshold
    cross(10, 10, 220, 255, 255);  // darker than all four light neighbours, yet above it
    // The four neighbours average (250 + 250 + 210 + 210) / 4 = 230, or 226 with the centre
    // counted in. The value 210 is below both and so dark, although it is well above the symbol's
    // threshold.
    cross(15, 15, 210, 250, 210);  // darker across only: judged against the local mean
    // Just the centre pixel of each module gets its value; the pixels between stay at 200. The
    // last centre is at 4 * 20 + 12 = 92, inside the 100-pixel frame.
    std::vector<std::uint8_t> vGrey(100 * 100, 200);
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) vGrey[(4 * r + 12) * 100 + 4 * c + 12] = static_cast<std::uint8_t>(nValue[r][c]);

    struct Case {
        bool bInverted;
        std::uint8_t nAt5, nAt10, nAt15, nChequer;
    };
    // Inverting the symbol must flip each of the four results, since a sampled 1 means dark in the
    // symbol's own terms and not in the picture's.
    const Case cases[] = {{false, 0, 1, 1, 1}, {true, 1, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bInverted ? "light on dark" : "dark on light");
        CQRCode reader;
        reader.m_pImgGrayscale = vGrey.data();
        reader.m_pImgBinarized = vGrey.data();
        reader.m_nWidth = reader.m_nHeight = 100;
        reader.m_nVersion = 1;
        reader.m_nDimension = N;
        reader.m_bInverted = c.bInverted ? 1 : 0;
        reader.m_Mapping = {{4.0f, 0.0f, 10.0f, 0.0f, 4.0f, 10.0f, 0.0f, 0.0f, 1.0f}};
        ASSERT_TRUE(reader.BuildGrid());
        ASSERT_TRUE(reader.SampleModules(true));
        EXPECT_EQ(reader.m_pModules[5 * N + 5], c.nAt5);
        EXPECT_EQ(reader.m_pModules[10 * N + 10], c.nAt10);
        EXPECT_EQ(reader.m_pModules[15 * N + 15], c.nAt15);
        EXPECT_EQ(reader.m_pModules[2 * N + 3], c.nChequer);  // a 40 among 200s
        // Sampling again gives the same matrix.
        std::vector<std::uint8_t> vFirst(reader.m_pModules.get(), reader.m_pModules.get() + N * N);
        ASSERT_TRUE(reader.SampleModules(true));
        EXPECT_TRUE(std::equal(vFirst.begin(), vFirst.end(), reader.m_pModules.get()));
    }
}

TEST(Locate, AlignmentTableMatchesRenderedSymbols) {
    // Starts at 2 because version 1 has no alignment patterns.
    for (int v = 2; v <= QR_MAX_VERSION; ++v) {
        SCOPED_TRACE(v);
        CMatrix matrix = Encode("a", v, QR_ECLEVEL_L);
        ASSERT_EQ(matrix.N, qr::Dimension(v));
        const std::uint32_t* pCoords = g_AlignmentCoords[v - 1];
        int n = qr::AlignmentCount(v);
        // The count grows by one every seven versions: 2 for version 2, 3 for version 7 and 7 for
        // version 40. The last coordinate is 7 short of the dimension, for example 25 - 7 = 18 in
        // version 2.
        EXPECT_EQ(n, v / 7 + 2);
        EXPECT_EQ(static_cast<int>(pCoords[n - 1]), matrix.N - 7);
        for (int a = 0; a < n; ++a) {
            for (int b = 0; b < n; ++b) {
                // These three combinations fall on the finder patterns, where no alignment pattern
                // is drawn. The fourth corner, with both indices n - 1, does have one and is
                // checked.
                if ((a == 0 && b == 0) || (a == 0 && b == n - 1) || (a == n - 1 && b == 0)) continue;
                int r = static_cast<int>(pCoords[a]), c = static_cast<int>(pCoords[b]);
                // Probes the 5 x 5 pattern from its centre outwards: a dark centre, a light ring
                // one module away and a dark ring two away.
                EXPECT_EQ(matrix.At(r, c), 1);
                EXPECT_EQ(matrix.At(r - 1, c), 0);
                EXPECT_EQ(matrix.At(r, c + 1), 0);
                EXPECT_EQ(matrix.At(r + 2, c), 1);
                EXPECT_EQ(matrix.At(r, c - 2), 1);
            }
        }
    }
}

TEST(Locate, EmptyAndHostileFramesEndCleanly) {
    struct Case {
        const char* pszWhat;
        int nWidth, nHeight;
        int nPattern;  // 0 blank, 1 stripes of 1:1:3:1:1 rows, 2 noise
    };
    const Case cases[] = {
        {"blank", 320, 240, 0}, {"finder-like stripes everywhere", 320, 240, 1}, {"noise", 320, 240, 2},
        {"one pixel", 1, 1, 2}, {"one row", 200, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        std::vector<std::uint8_t> vImage(static_cast<std::size_t>(c.nWidth) * c.nHeight, 255);
        unsigned nSeed = 12345;
        for (int y = 0; y < c.nHeight; ++y) {
            for (int x = 0; x < c.nWidth; ++x) {
                std::uint8_t& p = vImage[static_cast<std::size_t>(y) * c.nWidth + x];
                if (c.nPattern == 1) {
                    static constexpr int s_nRows[7] = {0, 255, 0, 0, 0, 255, 0};
                    // Rows come in bands two pixels high, dark or light as 1:1:3:1:1. The OR
                    // forces columns 2 and 3 of each 14 to light, so the dark bands are cut into
                    // runs of 12 pixels.
                    p = static_cast<std::uint8_t>(s_nRows[(y / 2) % 7] | (((x / 2) % 7 == 1) ? 255 : 0));
                } else if (c.nPattern == 2) {
                    // Unsigned arithmetic wraps on overflow, so the fixed seed gives the same
                    // noise on each run. Bit 16 is used because the low bits of such a generator
                    // repeat after short periods.
                    nSeed = nSeed * 1103515245u + 12345u;
                    p = (nSeed >> 16) & 1 ? 255 : 0;
                }
            }
        }
        CQRCode reader;
        EXPECT_FALSE(reader.Read(vImage.data(), vImage.data(), c.nWidth, c.nHeight));
    }
}

}  // namespace

namespace {

// Reads up to the terminating zero and copies the text. It needs a text to be present, so the
// caller first asserts that Read succeeded.
std::u16string ReadText(CQRCode& reader) { return std::u16string(reader.m_pText.get()); }

TEST(Read, DecodesBesideALookAlikePattern) {
    // A finder pattern of the symbol's size printed near it (a second code's
    // corner, a logo): triples that take it must not cost the symbol.
    struct Case {
        const char* pszWhat;
        float fDecoyX, fDecoyY;
    };
    // The symbol has 29 modules of 4 pixels around (150, 110) and covers x from 92 to 208 and y
    // from 52 to 168. Each decoy is 28 pixels wide and lies clear of that area. A negative fDecoyX
    // means that none is drawn.
    const Case cases[] = {
        {"no decoy", -1, -1},
        {"right of the top-right pattern", 262, 62},
        {"below the bottom-left pattern", 82, 222},
        {"beyond the bottom-right corner", 250, 210},
    };
    CMatrix matrix = Encode("look-alike", 3);
    const int N = matrix.N;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        CSymbolPlacement placement;
        placement.m_fModule = 4.0f;
        placement.m_fCentreX = 150.0f;
        placement.m_fCentreY = 110.0f;
        std::vector<std::uint8_t> vGrey = RenderSymbolFrame(matrix.vModules, N, placement, 320, 260);
        if (c.fDecoyX >= 0) {
            // The symbol's own top-left 7 x 7 pattern, alone on its quiet zone.
            CMatrix decoy;
            decoy.N = 7;
            for (int r = 0; r < 7; ++r)
                for (int col = 0; col < 7; ++col) decoy.vModules.push_back(matrix.At(r, col));
            CSymbolPlacement decoyPlace = placement;
            decoyPlace.m_fCentreX = c.fDecoyX;
            decoyPlace.m_fCentreY = c.fDecoyY;
            // Draws into the frame that already holds the symbol. Binarizing has to come after
            // this, or the decoy would be missing from the binary image.
            RenderSymbol(decoy.vModules, 7, decoyPlace, vGrey, 320, 260);
        }
        std::vector<std::uint8_t> vBinary = Binarize(vGrey);
        CQRCode reader;
        ASSERT_TRUE(reader.Read(vGrey.data(), vBinary.data(), 320, 260));
        EXPECT_EQ(ReadText(reader), u"look-alike");
    }
}

}  // namespace

namespace {

TEST(Locate, FourthCornerRestsOnTheSymbolsBorder) {
    struct Case {
        float fAngle;
        bool bStarveLimit;  // a bottom-left module size far too small for the edge to be reached
        bool bFound;
    };
    const Case cases[] = {{0.0f, false, true}, {20.0f, false, true}, {-35.0f, false, true}, {0.0f, true, false}};
    CMatrix matrix = Encode("corner", 2);
    const int N = matrix.N;
    const double kPi = 3.14159265358979323846;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.fAngle << (c.bStarveLimit ? ", starved limit" : ""));
        CSymbolPlacement placement;
        placement.m_fModule = 5.0f;
        placement.m_fAngle = c.fAngle;
        placement.m_fCentreX = 160.0f;
        placement.m_fCentreY = 120.0f;
        CFrame frame = RenderFrame(matrix, placement, 320, 240);
        CQRCode reader;
        SetFrame(reader, frame);
        ASSERT_TRUE(reader.Locate());
        // Overrides the size after Locate has succeeded, so the search for the corner is the step
        // that fails. The true module size is 5 pixels, 25 times as much.
        if (c.bStarveLimit) reader.m_fModBottomLeftV = 0.2f;
        QRPoint ptCorner;
        ASSERT_EQ(reader.FindFourthCorner(&ptCorner), c.bFound);
        if (!c.bFound) continue;
        // Module point (N, N): half the symbol's side from its centre along both axes.
        double dAngle = c.fAngle * kPi / 180.0, dHalf = N * 0.5 * placement.m_fModule;
        // Turns the offset (dHalf, dHalf) by the symbol's angle, with y pointing down. For 25
        // modules of 5 pixels dHalf is 62.5, which puts the corner at (222.5, 182.5) without
        // rotation and near (197.4, 200.1) at 20 degrees.
        double dX = placement.m_fCentreX + (std::cos(dAngle) - std::sin(dAngle)) * dHalf;
        double dY = placement.m_fCentreY + (std::sin(dAngle) + std::cos(dAngle)) * dHalf;
        // Two pixels of tolerance is less than half a module, so a corner that is off by a whole
        // module along either axis of an upright symbol fails.
        EXPECT_NEAR(ptCorner.x, dX, 2.0);
        EXPECT_NEAR(ptCorner.y, dY, 2.0);
    }
}

}  // namespace
