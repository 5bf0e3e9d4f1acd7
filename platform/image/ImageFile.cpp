#include "platform/image/ImageFile.h"

#include <png.h>

#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/fs/OutsideFile.h"

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

namespace {

bool SizeAcceptable(long long nWidth, long long nHeight, long long nMaxPixels, std::string& strError) {
    if (nWidth <= 0 || nHeight <= 0) {
        strError = "image has no pixels";
        return false;
    }
    if (nWidth > nMaxPixels || nHeight > nMaxPixels || nWidth * nHeight > nMaxPixels) {
        strError = "image is too large";
        return false;
    }
    return true;
}

void RgbToGrey(const std::uint8_t* pRgb, std::size_t nPixels, std::uint8_t* pOut) {
    for (std::size_t i = 0; i < nPixels; ++i, pRgb += 3) pOut[i] = RgbToLuminance(pRgb[0], pRgb[1], pRgb[2]);
}

// Deflate packs at most 1032 bytes into one (a 258-byte match in two bits), and a
// row of the picture takes at least its filter byte and one bit a pixel. A file
// too short for the size its header gives is damaged, and is refused before its
// pixels are allocated.
constexpr unsigned long long kDeflateMaxRatio = 1032;

bool PngCanHold(std::size_t nSize, unsigned long long nWidth, unsigned long long nHeight, std::string& strError) {
    const unsigned long long nLeastRaw = nHeight * (1 + (nWidth + 7) / 8);
    if (nLeastRaw <= static_cast<unsigned long long>(nSize) * kDeflateMaxRatio) return true;
    strError = "damaged PNG file: too short for its picture size";
    return false;
}

bool DecodePng(const std::uint8_t* pData, std::size_t nSize, CLuminanceImage* pImage, std::string& strError,
               long long nMaxPixels) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, pData, nSize)) {
        strError = std::string("damaged PNG file: ") + image.message;
        return false;
    }
    if (!SizeAcceptable(image.width, image.height, nMaxPixels, strError) ||
        !PngCanHold(nSize, image.width, image.height, strError)) {
        png_image_free(&image);
        return false;
    }
    // Transparent pixels are composed over white, as a viewer shows them.
    image.format = PNG_FORMAT_RGB;
    png_color background{255, 255, 255};
    std::vector<std::uint8_t> vRgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, &background, vRgb.data(), 0, nullptr)) {
        strError = std::string("damaged PNG file: ") + image.message;
        png_image_free(&image);
        return false;
    }
    const std::size_t nPixels = static_cast<std::size_t>(image.width) * image.height;
    std::vector<std::uint8_t> vGrey(nPixels);
    RgbToGrey(vRgb.data(), nPixels, vGrey.data());
    pImage->m_vPixels.swap(vGrey);
    pImage->m_nWidth = static_cast<int>(image.width);
    pImage->m_nHeight = static_cast<int>(image.height);
    return true;
}

struct JpegErrorManager {
    jpeg_error_mgr m_base;
    std::jmp_buf m_jump;
    char m_szMessage[JMSG_LENGTH_MAX];
};

[[noreturn]] void OnJpegError(j_common_ptr pInfo) {
    auto* pManager = reinterpret_cast<JpegErrorManager*>(pInfo->err);
    pManager->m_base.format_message(pInfo, pManager->m_szMessage);
    std::longjmp(pManager->m_jump, 1);
}

// Warnings that the picture's data is broken: the decoder would carry on with
// grey or invented blocks where data is missing. Other warnings are about
// metadata (an unknown JFIF revision, an Adobe colour code, an ICC marker) or
// stray bytes between markers, and leave the picture whole.
bool IsDamageWarning(int nCode) {
    switch (nCode) {
        case JWRN_ARITH_BAD_CODE:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_JPEG_EOF:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL: return true;
        default: return false;
    }
}

void OnJpegMessage(j_common_ptr pInfo, int nLevel) {
    if (nLevel < 0 && IsDamageWarning(pInfo->err->msg_code)) OnJpegError(pInfo);
}

// A Huffman-coded scan gives every block of every component at least one bit for
// its DC difference, so a stream shorter than that cannot hold the picture that
// its header announces (arithmetic coding has no such floor).
bool JpegCanHold(const jpeg_decompress_struct& info, std::size_t nSize, std::string& strError) {
    if (info.arith_code) return true;
    unsigned long long nBlocks = 0;
    for (int i = 0; i < info.num_components; ++i)
        nBlocks += static_cast<unsigned long long>(info.comp_info[i].width_in_blocks) * info.comp_info[i].height_in_blocks;
    if (nBlocks <= static_cast<unsigned long long>(nSize) * 8) return true;
    strError = "damaged JPEG file: too short for its picture size";
    return false;
}

// Decodes row by row into vGrey, which grows only as rows arrive, so a stream
// that breaks off early never costs the whole picture. Kept free of C++ objects
// with destructors between setjmp and longjmp: the vectors belong to the caller.
bool DecodeJpegInto(const std::uint8_t* pData, std::size_t nSize, long long nMaxPixels, std::vector<std::uint8_t>& vRow,
                    std::vector<std::uint8_t>& vGrey, int& nWidth, int& nHeight, std::string& strError) {
    jpeg_decompress_struct info;
    JpegErrorManager manager;
    info.err = jpeg_std_error(&manager.m_base);
    manager.m_base.error_exit = OnJpegError;
    manager.m_base.emit_message = OnJpegMessage;
    manager.m_szMessage[0] = '\0';
    if (setjmp(manager.m_jump)) {
        jpeg_destroy_decompress(&info);
        strError = std::string("damaged JPEG file: ") + manager.m_szMessage;
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, pData, static_cast<unsigned long>(nSize));
    jpeg_read_header(&info, TRUE);
    info.out_color_space = JCS_RGB;
    if (!SizeAcceptable(info.image_width, info.image_height, nMaxPixels, strError) ||
        !JpegCanHold(info, nSize, strError)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    nWidth = static_cast<int>(info.output_width);
    nHeight = static_cast<int>(info.output_height);
    vRow.resize(static_cast<std::size_t>(nWidth) * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW pRow = vRow.data();
        if (jpeg_read_scanlines(&info, &pRow, 1) != 1) {
            // A source held in memory never suspends: no row means no data.
            jpeg_destroy_decompress(&info);
            strError = "damaged JPEG file: rows missing";
            return false;
        }
        const std::size_t nAt = vGrey.size();
        vGrey.resize(nAt + static_cast<std::size_t>(nWidth));
        RgbToGrey(vRow.data(), static_cast<std::size_t>(nWidth), vGrey.data() + nAt);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool DecodeJpeg(const std::uint8_t* pData, std::size_t nSize, CLuminanceImage* pImage, std::string& strError,
                long long nMaxPixels) {
    std::vector<std::uint8_t> vRow, vGrey;
    int nWidth = 0, nHeight = 0;
    if (!DecodeJpegInto(pData, nSize, nMaxPixels, vRow, vGrey, nWidth, nHeight, strError)) return false;
    pImage->m_vPixels.swap(vGrey);
    pImage->m_nWidth = nWidth;
    pImage->m_nHeight = nHeight;
    return true;
}

// Reads PGM header numbers, skipping white space and '#' comments.
class CPgmReader {
public:
    CPgmReader(const std::uint8_t* pData, std::size_t nSize) : m_pData(pData), m_nSize(nSize) {}

    bool ReadNumber(long long& nValue) {
        SkipSpaceAndComments();
        if (m_nPos >= m_nSize || !std::isdigit(m_pData[m_nPos])) return false;
        nValue = 0;
        while (m_nPos < m_nSize && std::isdigit(m_pData[m_nPos])) {
            nValue = nValue * 10 + (m_pData[m_nPos++] - '0');
            if (nValue > (1LL << 31)) return false;
        }
        return true;
    }
    // After the last header number exactly one white-space byte precedes the raster.
    bool SkipSingleSpace() {
        if (m_nPos >= m_nSize || !std::isspace(m_pData[m_nPos])) return false;
        ++m_nPos;
        return true;
    }
    std::size_t Position() const { return m_nPos; }

private:
    void SkipSpaceAndComments() {
        while (m_nPos < m_nSize) {
            if (m_pData[m_nPos] == '#') {
                while (m_nPos < m_nSize && m_pData[m_nPos] != '\n') ++m_nPos;
            } else if (std::isspace(m_pData[m_nPos])) {
                ++m_nPos;
            } else {
                return;
            }
        }
    }
    const std::uint8_t* m_pData;
    std::size_t m_nSize;
    std::size_t m_nPos = 2;  // past the magic "P5" or "P2"
};

std::uint8_t ScaleToByte(long long nValue, long long nMax) {
    if (nValue > nMax) nValue = nMax;
    return static_cast<std::uint8_t>((nValue * 255 + nMax / 2) / nMax);
}

// Bytes that a plain PGM sample takes at the least: one digit and a separator.
constexpr std::size_t kLeastPlainSampleBytes = 2;

bool DecodePgm(const std::uint8_t* pData, std::size_t nSize, CLuminanceImage* pImage, std::string& strError,
               long long nMaxPixels) {
    const bool bPlain = pData[1] == '2';
    CPgmReader reader(pData, nSize);
    long long nWidth = 0, nHeight = 0, nMax = 0;
    if (!reader.ReadNumber(nWidth) || !reader.ReadNumber(nHeight) || !reader.ReadNumber(nMax) || nMax < 1 ||
        nMax > 65535) {
        strError = "damaged PGM header";
        return false;
    }
    if (!SizeAcceptable(nWidth, nHeight, nMaxPixels, strError)) return false;
    const std::size_t nPixels = static_cast<std::size_t>(nWidth * nHeight);
    const std::size_t nBytesPerSample = nMax > 255 ? 2 : 1;
    // The raster must be there before its pixels are allocated.
    const std::size_t nLeast = bPlain ? nPixels * kLeastPlainSampleBytes - 1 : nPixels * nBytesPerSample + 1;
    if (nSize - reader.Position() < nLeast) {
        strError = "PGM file ends before its last pixel";
        return false;
    }
    std::vector<std::uint8_t> vGrey(nPixels);
    if (bPlain) {
        for (std::size_t i = 0; i < nPixels; ++i) {
            long long nValue = 0;
            if (!reader.ReadNumber(nValue)) {
                strError = "PGM file ends before its last pixel";
                return false;
            }
            vGrey[i] = ScaleToByte(nValue, nMax);
        }
    } else {
        if (!reader.SkipSingleSpace() || nSize - reader.Position() < nPixels * nBytesPerSample) {
            strError = "PGM file ends before its last pixel";
            return false;
        }
        const std::uint8_t* pRaster = pData + reader.Position();
        for (std::size_t i = 0; i < nPixels; ++i) {
            long long nValue = nBytesPerSample == 2 ? (pRaster[2 * i] << 8) | pRaster[2 * i + 1] : pRaster[i];
            vGrey[i] = ScaleToByte(nValue, nMax);
        }
    }
    pImage->m_vPixels.swap(vGrey);
    pImage->m_nWidth = static_cast<int>(nWidth);
    pImage->m_nHeight = static_cast<int>(nHeight);
    return true;
}

}  // namespace

bool DecodeLuminanceImage(const std::uint8_t* pData, std::size_t nSize, CLuminanceImage* pImage,
                          std::string& strError, long long nMaxPixels) {
    static const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (nSize >= 8 && std::memcmp(pData, kPngSignature, 8) == 0) return DecodePng(pData, nSize, pImage, strError, nMaxPixels);
    if (nSize >= 3 && pData[0] == 0xFF && pData[1] == 0xD8 && pData[2] == 0xFF)
        return DecodeJpeg(pData, nSize, pImage, strError, nMaxPixels);
    if (nSize >= 2 && pData[0] == 'P' && (pData[1] == '5' || pData[1] == '2'))
        return DecodePgm(pData, nSize, pImage, strError, nMaxPixels);
    strError = "not a PNG, JPEG or PGM image";
    return false;
}

namespace {

bool DecodeRead(LONG nRead, const std::string& data, CLuminanceImage* pImage, std::string& strError) {
    if (nRead == ERROR_FILE_TOO_LARGE) {
        strError = "too large for an image file (more than " + std::to_string(kMaxImageFileBytes >> 20) + " MB)";
        return false;
    }
    if (nRead != ERROR_SUCCESS) {
        strError = DescribeFileError(nRead);
        return false;
    }
    return DecodeLuminanceImage(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), pImage, strError);
}

}  // namespace

bool LoadLuminanceImage(const std::string& strPath, CLuminanceImage* pImage, std::string& strError) {
    std::string data;
    const LONG nRead = ReadOutsideFile(strPath, kMaxImageFileBytes, &data);
    return DecodeRead(nRead, data, pImage, strError);
}

bool ReadLuminanceImage(int fd, CLuminanceImage* pImage, std::string& strError) {
    std::string data;
    const LONG nRead = ReadOutsideStream(fd, kMaxImageFileBytes, &data);
    return DecodeRead(nRead, data, pImage, strError);
}

bool SavePng(const std::string& strPath, const std::uint8_t* pPixels, int nWidth, int nHeight, int nChannels,
             std::string& strError) {
    if ((nChannels != 1 && nChannels != 3) || nWidth <= 0 || nHeight <= 0) {
        strError = "nothing to write";
        return false;
    }
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(nWidth);
    image.height = static_cast<png_uint_32>(nHeight);
    image.format = nChannels == 1 ? PNG_FORMAT_GRAY : PNG_FORMAT_RGB;
    if (!png_image_write_to_file(&image, strPath.c_str(), 0, pPixels, 0, nullptr)) {
        strError = std::string("cannot write PNG file: ") + image.message;
        return false;
    }
    return true;
}
