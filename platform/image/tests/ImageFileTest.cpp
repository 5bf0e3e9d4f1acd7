#include "platform/image/ImageFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

std::vector<std::uint8_t> Bytes(const std::string& str) { return {str.begin(), str.end()}; }

bool Decode(const std::vector<std::uint8_t>& vData, CLuminanceImage& image, std::string& strError) {
    return DecodeLuminanceImage(vData.data(), vData.size(), &image, strError);
}

TEST(ImageFile, BinaryAndPlainPgmGiveTheSamePixels) {
    std::vector<std::uint8_t> vBinary = Bytes("P5\n# comment\n3 2\n255\n");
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
    const Case cases[] = {
        {"empty", {}},
        {"unknown format", Bytes("GIF89a")},
        {"truncated PGM raster", Bytes("P5 4 4 255\n\x01\x02")},
        {"PGM of zero width", Bytes("P5 0 4 255\n")},
        {"PGM of huge size", Bytes("P5 100000 100000 255\n")},
        {"PGM with overflowing number", Bytes("P5 99999999999999999999 1 255\n")},
        {"truncated PNG", vPngHead},
        {"truncated JPEG", {0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pszName);
        CLuminanceImage image;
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
    close(fd);
    const std::uint8_t grey[] = {0, 128, 255, 7};
    std::string strError;
    ASSERT_TRUE(SavePng(szPath, grey, 2, 2, 1, strError)) << strError;
    CLuminanceImage image;
    ASSERT_TRUE(LoadLuminanceImage(szPath, &image, strError)) << strError;
    EXPECT_EQ(image.m_vPixels, (std::vector<std::uint8_t>{0, 128, 255, 7}));

    const std::uint8_t rgb[] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
    ASSERT_TRUE(SavePng(szPath, rgb, 3, 1, 3, strError)) << strError;
    ASSERT_TRUE(LoadLuminanceImage(szPath, &image, strError)) << strError;
    EXPECT_EQ(image.m_vPixels, (std::vector<std::uint8_t>{76, 150, 29}));
    std::remove(szPath);
}

TEST(ImageFile, MissingFileIsNamedAsUnopenable) {
    CLuminanceImage image;
    std::string strError;
    EXPECT_FALSE(LoadLuminanceImage("/nonexistent/moxel.png", &image, strError));
    EXPECT_EQ(strError, "cannot open the file");
}

}  // namespace
