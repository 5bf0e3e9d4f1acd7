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
#include <memory>
#include <vector>

// Wide characters of m_pText, the terminator included: the longest text a symbol can
// carry is the 7089 digits of a numeric version 40-L symbol.
inline constexpr int QR_TEXT_CAPACITY = 7089 + 1;

struct QRPoint {
    float x = 0.0f;
    float y = 0.0f;
};

struct QRRect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
};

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
    bool Read(const std::uint8_t* pImgGrayscale, const std::uint8_t* pImgBinarized, int nWidth, int nHeight);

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

    std::int32_t m_nVersion = 0;
    std::int32_t m_nDimension = 0;
    std::unique_ptr<std::uint8_t[]> m_pModules;      // m_nDimension^2 bytes, 1 = dark
    std::unique_ptr<std::uint8_t[]> m_pFunctionMap;  // written by the decoder
    std::int32_t m_nMask = 0;
    std::int32_t m_nECLevel = 0;
    std::unique_ptr<char16_t[]> m_pText;  // QR_TEXT_CAPACITY wide characters, zero-terminated
};
