#include "platform/image/ImageFile.h"

#include <png.h>

#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

extern "C" {
#include <jpeglib.h>
}

namespace {

bool SizeAcceptable(long long nWidth, long long nHeight, std::string& strError) {
    if (nWidth <= 0 || nHeight <= 0) {
        strError = "image has no pixels";
        return false;
    }
    if (nWidth * nHeight > kMaxImagePixels) {
        strError = "image is too large";
        return false;
    }
    return true;
}

void RgbToGrey(const std::uint8_t* pRgb, std::size_t nPixels, std::uint8_t* pOut) {
    for (std::size_t i = 0; i < nPixels; ++i, pRgb += 3) pOut[i] = RgbToLuminance(pRgb[0], pRgb[1], pRgb[2]);
}

bool DecodePng(const std::uint8_t* pData, std::size_t nSize, CLuminanceImage* pImage, std::string& strError) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, pData, nSize)) {
        strError = std::string("damaged PNG file: ") + image.message;
        return false;
    }
    if (!SizeAcceptable(image.width, image.height, strError)) {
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

void OnJpegError(j_common_ptr pInfo) {
    auto* pManager = reinterpret_cast<JpegErrorManager*>(pInfo->err);
    pManager->m_base.format_message(pInfo, pManager->m_szMessage);
    std::longjmp(pManager->m_jump, 1);
}

void OnJpegMessage(j_common_ptr, int) {}

// Kept free of C++ objects with destructors between setjmp and longjmp.
bool DecodeJpegInto(const std::uint8_t* pData, std::size_t nSize, std::vector<std::uint8_t>& vRgb, int& nWidth,
                    int& nHeight, std::string& strError) {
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
    if (!SizeAcceptable(info.image_width, info.image_height, strError)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_start_decompress(&info);
    nWidth = static_cast<int>(info.output_width);
    nHeight = static_cast<int>(info.output_height);
    vRgb.resize(static_cast<std::size_t>(nWidth) * nHeight * 3);
    while (info.output_scanline < info.output_height) {
        JSAMPROW pRow = vRgb.data() + static_cast<std::size_t>(info.output_scanline) * nWidth * 3;
        jpeg_read_scanlines(&info, &pRow, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

bool DecodeJpeg(const std::uint8_t* pData, std::size_t nSize, CLuminanceImage* pImage, std::string& strError) {
    std::vector<std::uint8_t> vRgb;
    int nWidth = 0, nHeight = 0;
    if (!DecodeJpegInto(pData, nSize, vRgb, nWidth, nHeight, strError)) return false;
    std::vector<std::uint8_t> vGrey(static_cast<std::size_t>(nWidth) * nHeight);
    RgbToGrey(vRgb.data(), vGrey.size(), vGrey.data());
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

bool DecodePgm(const std::uint8_t* pData, std::size_t nSize, CLuminanceImage* pImage, std::string& strError) {
    const bool bPlain = pData[1] == '2';
    CPgmReader reader(pData, nSize);
    long long nWidth = 0, nHeight = 0, nMax = 0;
    if (!reader.ReadNumber(nWidth) || !reader.ReadNumber(nHeight) || !reader.ReadNumber(nMax) || nMax < 1 ||
        nMax > 65535) {
        strError = "damaged PGM header";
        return false;
    }
    if (!SizeAcceptable(nWidth, nHeight, strError)) return false;
    const std::size_t nPixels = static_cast<std::size_t>(nWidth * nHeight);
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
        const std::size_t nBytesPerSample = nMax > 255 ? 2 : 1;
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
                          std::string& strError) {
    static const std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (nSize >= 8 && std::memcmp(pData, kPngSignature, 8) == 0) return DecodePng(pData, nSize, pImage, strError);
    if (nSize >= 3 && pData[0] == 0xFF && pData[1] == 0xD8 && pData[2] == 0xFF)
        return DecodeJpeg(pData, nSize, pImage, strError);
    if (nSize >= 2 && pData[0] == 'P' && (pData[1] == '5' || pData[1] == '2'))
        return DecodePgm(pData, nSize, pImage, strError);
    strError = "not a PNG, JPEG or PGM image";
    return false;
}

bool LoadLuminanceImage(const std::string& strPath, CLuminanceImage* pImage, std::string& strError) {
    std::ifstream file(strPath, std::ios::binary);
    if (!file) {
        strError = "cannot open the file";
        return false;
    }
    std::vector<std::uint8_t> vData((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        strError = "cannot read the file";
        return false;
    }
    return DecodeLuminanceImage(vData.data(), vData.size(), pImage, strError);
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
