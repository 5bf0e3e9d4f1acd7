/*
 * Checks that image bytes decode to the expected grey pixels, and that broken, oversized or
 * misleading input is refused with a cause while the caller's image stays as it was. Helpers build
 * the input in memory: PGM text, a PNG put together chunk by chunk, and JPEGs that are encoded and
 * then cut or altered. Most checks call the decoder directly; those about files go through SavePng
 * and LoadLuminanceImage. Work that might block, or whose peak memory is measured, runs in a child
 * process that reports back through a single integer.
 */
#include "platform/image/ImageFile.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tools/testsupport/JpegFile.h"
#include "tools/testsupport/OutsideFiles.h"
#include "tools/testsupport/TempDeviceRoot.h"

namespace {

std::vector<std::uint8_t> Bytes(const std::string& str) { return {str.begin(), str.end()}; }

// Leaves the pixel limit at its default, kMaxImagePixels.
bool Decode(const std::vector<std::uint8_t>& vData, CLuminanceImage& image, std::string& strError) {
    return DecodeLuminanceImage(vData.data(), vData.size(), &image, strError);
}

// The bitwise, reflected CRC-32 that PNG chunks carry. The mask 0u - (uCrc & 1u) is all ones when
// the low bit is set and zero otherwise, so the polynomial is applied without a branch. Bytes are
// taken as unsigned char because a sign-extended one would disturb the upper bits.
std::uint32_t Crc32(const std::string& strData) {
    std::uint32_t uCrc = 0xFFFFFFFFu;
    for (unsigned char c : strData) {
        uCrc ^= c;
        for (int k = 0; k < 8; ++k) uCrc = (uCrc >> 1) ^ (0xEDB88320u & (0u - (uCrc & 1u)));
    }
    return ~uCrc;
}

// PNG stores its integers with the highest byte first: 8192 is 0x2000 and becomes 00 00 20 00.
std::string BigEndian32(std::uint32_t u) {
    return {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8), static_cast<char>(u)};
}

// A PNG chunk with its length and checksum.
std::string PngChunk(const std::string& strType, const std::string& strData) {
    // The length counts the data alone, while the checksum covers type and data. A wrong checksum
    // could get the file refused for that, and not for its claimed size.
    return BigEndian32(static_cast<std::uint32_t>(strData.size())) + strType + strData + BigEndian32(Crc32(strType + strData));
}

// A well-formed PNG start (signature, 8-bit grey header) for a picture of the
// size given, followed by a few bytes of compressed data: far too few.
std::string PngClaiming(std::uint32_t nWidth, std::uint32_t nHeight) {
    // The explicit lengths here and below keep the zero bytes, at which a plain C string would
    // end.
    const std::string strHeader = BigEndian32(nWidth) + BigEndian32(nHeight) + std::string("\x08\x00\x00\x00\x00", 5);
    return std::string("\x89PNG\r\n\x1A\n", 8) + PngChunk("IHDR", strHeader) +
           PngChunk("IDAT", std::string("\x78\x9C\x63\x00\x00\x00\x01\x00\x01", 9)) + PngChunk("IEND", "");
}

TEST(ImageFile, BinaryAndPlainPgmGiveTheSamePixels) {
    std::vector<std::uint8_t> vBinary = Bytes("P5\n# comment\n3 2\n255\n");
    // With a maximum of 255 scaling changes nothing: 20 gives (20 * 255 + 127) / 255 = 20, so the
    // bytes written are the pixels expected.
    for (std::uint8_t v : {0, 10, 20, 200, 254, 255}) vBinary.push_back(v);
    CLuminanceImage binary, plain;
    std::string strError;
    ASSERT_TRUE(Decode(vBinary, binary, strError)) << strError;
    ASSERT_TRUE(Decode(Bytes("P2 3 2 255\n0 10 20\n200 254 255\n"), plain, strError)) << strError;
    EXPECT_EQ(binary.m_nWidth, 3);
    EXPECT_EQ(binary.m_nHeight, 2);
    EXPECT_EQ(binary.m_vPixels, (std::vector<std::uint8_t>{0, 10, 20, 200, 254, 255}));
    EXPECT_EQ(plain.m_vPixels, binary.m_vPixels);
}

TEST(ImageFile, DamagedInputIsRefusedAndLeavesTheImageAlone) {
    struct Case {
        const char* pszName;
        std::vector<std::uint8_t> vData;
    };
    std::vector<std::uint8_t> vPngHead = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0};
    // Several PGM cases fail on arithmetic before any pixel is allocated. The 4 x 4 raster needs
    // 17 bytes with its separator and has 3. 100000 x 100000 passes the limit on each side but not
    // on the product. The plain 100 x 100 picture needs at least 19999 bytes. The long number is
    // dropped as soon as it exceeds 2^31, well before it could overflow.
    const Case cases[] = {
        {"empty", {}},
        {"unknown format", Bytes("GIF89a")},
        {"truncated PGM raster", Bytes("P5 4 4 255\n\x01\x02")},
        {"PGM of zero width", Bytes("P5 0 4 255\n")},
        {"PGM of huge size", Bytes("P5 100000 100000 255\n")},
        {"PGM with overflowing number", Bytes("P5 99999999999999999999 1 255\n")},
        {"truncated PNG", vPngHead},
        {"truncated JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}},
        {"plain PGM shorter than its size", Bytes("P2 100 100 255\n1 2 3\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CLuminanceImage image;
        // A marker value: the decoders fill the image only after complete success, so 7 must
        // survive each failure.
        image.m_nWidth = 7;
        std::string strError;
        EXPECT_FALSE(Decode(c.vData, image, strError));
        EXPECT_FALSE(strError.empty());
        EXPECT_EQ(image.m_nWidth, 7);
    }
}

TEST(ImageFile, PngWrittenAndReadBackKeepsGreyAndConvertsColour) {
    char szPath[] = "/tmp/moxel-image-XXXXXX";
    int fd = mkstemp(szPath);
    ASSERT_GE(fd, 0);
    // Only the unique name is wanted, since SavePng opens the file by its path.
    close(fd);
    const std::uint8_t grey[] = {0, 128, 255, 7};
    std::string strError;
    ASSERT_TRUE(SavePng(szPath, grey, 2, 2, 1, strError)) << strError;
    CLuminanceImage image;
    ASSERT_TRUE(LoadLuminanceImage(szPath, &image, strError)) << strError;
    // PNG is read as RGB and converted back, yet grey survives exactly: the luma weights add up to
    // 1000, so equal channels v give (1000 * v + 500) / 1000 = v.
    EXPECT_EQ(image.m_vPixels, (std::vector<std::uint8_t>{0, 128, 255, 7}));

    const std::uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    ASSERT_TRUE(SavePng(szPath, rgb, 3, 1, 3, strError)) << strError;
    ASSERT_TRUE(LoadLuminanceImage(szPath, &image, strError)) << strError;
    // Pure red gives (299 * 255 + 500) / 1000 = 76, green 150 and blue 29, after rounding.
    EXPECT_EQ(image.m_vPixels, (std::vector<std::uint8_t>{76, 150, 29}));
    std::remove(szPath);
}

// A picture with some structure, so that a JPEG of it has real scan data.
std::vector<std::uint8_t> TestPicture(int nWidth, int nHeight) {
    std::vector<std::uint8_t> vGrey(static_cast<std::size_t>(nWidth) * nHeight);
    // A checkerboard of 8-pixel squares over a ramp that repeats every 50 columns. The largest
    // value is 180 + 49 = 229, so the cast to a byte never wraps.
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            vGrey[static_cast<std::size_t>(y) * nWidth + x] = static_cast<std::uint8_t>(((x / 8 + y / 8) % 2) * 180 + x % 50);
    return vGrey;
}

// The first nLength bytes, or the whole string if it is shorter.
std::vector<std::uint8_t> Bytes(const std::string& str, std::size_t nLength) {
    return {str.begin(), str.begin() + static_cast<std::ptrdiff_t>(std::min(nLength, str.size()))};
}

// The offset of the first byte of scan data (after the SOS segment).
std::size_t ScanDataStart(const std::string& strJpeg) {
    // The string must contain an SOS marker, as a failed search isn't handled. The segment's
    // length field counts its own two bytes but not the marker's: a marker at 600 with length 8
    // puts the data at 610. In a progressive file this is the first of several scans.
    const std::size_t nSos = strJpeg.find("\xFF\xDA");
    const std::size_t nLength = (static_cast<unsigned char>(strJpeg[nSos + 2]) << 8) | static_cast<unsigned char>(strJpeg[nSos + 3]);
    return nSos + 2 + nLength;
}

// Peak memory of this process so far, in kilobytes.
long PeakKilobytes() {
    // This is a high-water mark that never falls, so only the difference between two calls says
    // what the work between them cost.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

TEST(ImageFile, JpegDecodesWholeAndRefusesBrokenStreams) {
    constexpr int kWidth = 96, kHeight = 64;
    const std::vector<std::uint8_t> vPicture = TestPicture(kWidth, kHeight);
    for (bool bProgressive : {false, true}) {
        SCOPED_TRACE(bProgressive ? "progressive" : "baseline");
        const std::string strJpeg = EncodeJpeg(vPicture, kWidth, kHeight, bProgressive);
        CLuminanceImage whole;
        std::string strError;
        ASSERT_TRUE(Decode(Bytes(strJpeg, strJpeg.size()), whole, strError)) << strError;
        ASSERT_EQ(whole.m_nWidth, kWidth);
        ASSERT_EQ(whole.m_nHeight, kHeight);
        // JPEG is lossy, so the mean error per pixel is bounded instead of asking for equal
        // values.
        long long nDifference = 0;
        for (std::size_t k = 0; k < vPicture.size(); ++k) nDifference += std::abs(whole.m_vPixels[k] - vPicture[k]);
        EXPECT_LT(nDifference / static_cast<long long>(vPicture.size()), 8) << "not the picture";

        const std::size_t nData = ScanDataStart(strJpeg);
        std::string strStrayMarker = strJpeg;
        strStrayMarker[nData + 40] = '\xFF';
        strStrayMarker[nData + 41] = '\xD9';  // an end of image inside the data
        struct Case {
            const char* pszWhat;
            std::vector<std::uint8_t> vData;
        };
        // Left to itself, libjpeg only warns about most of these and fills the gaps with made-up
        // blocks. The decoder's message hook turns such warnings into errors, which is what these
        // cases exercise. Cutting 8 bytes off the end takes more than the two-byte end marker, so
        // picture data is lost as well.
        const Case cases[] = {
            {"cut in the header", Bytes(strJpeg, nData - 10)},
            {"cut at the start of the data", Bytes(strJpeg, nData)},
            {"cut halfway", Bytes(strJpeg, (nData + strJpeg.size()) / 2)},
            {"cut before the end marker", Bytes(strJpeg, strJpeg.size() - 8)},
            {"a stray marker in the data", Bytes(strStrayMarker, strStrayMarker.size())},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.pszWhat);
            CLuminanceImage image;
            image.m_nWidth = 7;
            EXPECT_FALSE(Decode(c.vData, image, strError));
            EXPECT_EQ(strError.rfind("damaged JPEG file", 0), 0u) << strError;
            // Rows gathered before the break stay in the decoder's own buffer and never reach the
            // image.
            EXPECT_EQ(image.m_nWidth, 7);
        }
    }
}

// A small file whose header claims the largest picture accepted is refused before
// the picture's memory is taken.
TEST(ImageFile, HugePictureClaimedBySmallFileCostsNoMemory) {
    const std::string strSmall = EncodeJpeg(TestPicture(64, 64), 64, 64);
    struct Case {
        const char* pszWhat;
        std::string strFile;
    };
    // 8192 x 8192 is exactly kMaxImagePixels, so the size limit lets it through and only the check
    // of file length against picture size can refuse it. The PNG is 66 bytes, which could unpack
    // to at most 66 * 1032 = 68112, while the picture needs at least 8192 * 1025 = 8396800.
    const Case cases[] = {
        {"baseline JPEG", WithJpegSize(strSmall, 8192, 8192)},
        {"progressive JPEG", WithJpegSize(EncodeJpeg(TestPicture(64, 64), 64, 64, true), 8192, 8192)},
        {"PNG", PngClaiming(8192, 8192)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszWhat);
        int nGrowth = -1;
        // In a child, so that the peak memory is this decode's alone.
        ASSERT_TRUE(RunInChild(
            [&] {
                const long nBefore = PeakKilobytes();
                CLuminanceImage image;
                std::string strError;
                const bool bDecoded = DecodeLuminanceImage(reinterpret_cast<const std::uint8_t*>(c.strFile.data()),
                                                           c.strFile.size(), &image, strError);
                // A decode that succeeds, or a refusal without "damaged" in its message, becomes
                // -2, so that it can't pass as low memory growth.
                return bDecoded || strError.find("damaged") == std::string::npos ? -2
                                                                                  : static_cast<int>(PeakKilobytes() - nBefore);
            },
            &nGrowth));
        EXPECT_GE(nGrowth, 0) << "decoded, or refused for another reason";
        // 8192 x 8192 grey pixels alone would be 65536 kB.
        EXPECT_LT(nGrowth, 16 * 1024);
    }
}

TEST(ImageFile, FilesThatAreNoImageFilesAreNamedForWhatTheyAre) {
    CTempDeviceRoot temp;
    struct Case {
        EFileKind eKind;
        const char* pszError;
    };
    const Case cases[] = {
        {EFileKind::Missing, "no such file"},
        {EFileKind::Folder, "not a regular file"},
        {EFileKind::Fifo, "not a regular file"},
        {EFileKind::DeviceLink, "not a regular file"},
        {EFileKind::Unreadable, "permission denied"},
        {EFileKind::Huge, "too large for an image file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FileKindName(c.eKind));
        const std::filesystem::path path = temp.Path() / "picture.png";
        ASSERT_TRUE(MakeFileOfKind(c.eKind, path));
        int nMatched = 0;
        // Opening a fifo can block, and in a child that fails the test instead of hanging it.
        ASSERT_TRUE(RunInChild(
            [&] {
                CLuminanceImage image;
                image.m_nWidth = 7;
                std::string strError;
                const bool bLoaded = LoadLuminanceImage(path.string(), &image, strError);
                // All three conditions are folded into one integer, the child's only way to
                // answer. The message is compared by its start because the one for size goes on
                // with the limit, "(more than 528 MB)".
                return !bLoaded && image.m_nWidth == 7 && strError.rfind(c.pszError, 0) == 0 ? 1 : 0;
            },
            &nMatched))
            << "the load did not return";
        EXPECT_EQ(nMatched, 1);
    }
}

}  // namespace
