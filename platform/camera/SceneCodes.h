#pragma once
// The sample codes the synthetic camera shows, in the order it shows them: a
// link, an SMS, a phone number, a business card, plain Cyrillic text (QR
// codes) and an EAN-13 code. SceneCodes.cpp holds them as module rows.

enum class ESceneCodeKind { Qr, Ean13 };

struct CSceneCode {
    ESceneCodeKind m_eKind;
    const char* const* m_ppRows;  // m_nRows strings of m_nColumns modules, '#' dark
    int m_nRows;                  // 1 for a bar code: its bars run the card's height
    int m_nColumns;
};

extern const CSceneCode s_SceneCodes[];
extern const int s_nSceneCodes;
