/*
 * Makes JPEG data in memory: one function compresses a grey picture with libjpeg, the other
 * overwrites the size in a finished file and leaves the picture data alone.
 */
#include "tools/testsupport/JpegFile.h"

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <jpeglib.h>
}

std::string EncodeJpeg(const std::vector<std::uint8_t>& vGrey, int nWidth, int nHeight, bool bProgressive) {
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    // Has to be in place before the compressor is created. The standard handler prints the error
    // and exits the process, so there is no failure result.
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* pBuffer = nullptr;
    unsigned long nSize = 0;
    // The library allocates the buffer and may replace it as it grows; pointer and size are final
    // after jpeg_finish_compress, and freeing it is left to this function.
    jpeg_mem_dest(&info, &pBuffer, &nSize);
    info.image_width = static_cast<JDIMENSION>(nWidth);
    info.image_height = static_cast<JDIMENSION>(nHeight);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // Needs the colour space set above, and resets the other settings, so quality and progression
    // come after it.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (bProgressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW pRow = const_cast<JSAMPROW>(vGrey.data() + static_cast<std::size_t>(info.next_scanline) * nWidth);
        jpeg_write_scanlines(&info, &pRow, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string strFile(reinterpret_cast<const char*>(pBuffer), nSize);
    std::free(pBuffer);
    return strFile;
}

std::string WithJpegSize(std::string strJpeg, int nWidth, int nHeight) {
    // The frame header: FF C0 (baseline) or FF C2 (progressive), a 2-byte length,
    // the precision byte, then the height and the width, big-endian.
    for (std::size_t i = 0; i + 9 < strJpeg.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(strJpeg[i + 1]);
        if (static_cast<unsigned char>(strJpeg[i]) != 0xFF || (c != 0xC0 && c != 0xC2)) continue;
        // A height of 300 is written as 01 2C. Each field holds 16 bits, and without a frame
        // header the file comes back unchanged.
        strJpeg[i + 5] = static_cast<char>(nHeight >> 8);
        strJpeg[i + 6] = static_cast<char>(nHeight & 0xFF);
        strJpeg[i + 7] = static_cast<char>(nWidth >> 8);
        strJpeg[i + 8] = static_cast<char>(nWidth & 0xFF);
        break;
    }
    return strJpeg;
}
