#pragma once
// Decoded symbols per corpus set, as reached: the corpus test holds every set to
// its floor. Floors only rise: raise one when a reader gets better, never lower
// one to make a change pass.

struct CSetFloor {
    const char* pszCorpus;  // folder below corpus/
    const char* pszSet;
    int nMinDecoded;
};

inline constexpr CSetFloor s_CorpusFloors[] = {
    // Camera-like frames made by the generator (seed 1).
    {"synthetic", "qr-easy", 25},
    {"synthetic", "qr-rotated", 25},
    {"synthetic", "qr-perspective", 25},
    {"synthetic", "qr-degraded", 23},
    {"synthetic", "qr-inverted", 25},
    {"synthetic", "qr-highversion", 25},
    {"synthetic", "qr-small", 25},
    {"synthetic", "ean-easy", 25},
    {"synthetic", "ean-rotated", 25},
    {"synthetic", "ean-degraded", 22},
    {"synthetic", "negatives", 0},
    // Photographs.
    {"real-dev", "real-qr-1", 4},
    {"real-dev", "real-qr-1-zxing", 10},
    {"real-dev", "real-qr-2", 16},
    {"real-dev", "real-qr-2-zxing", 10},
    {"real-dev", "real-qr-3", 8},
    {"real-dev", "real-qr-3-zxing", 20},
    {"real-dev", "real-qr-4", 7},
    {"real-dev", "real-qr-4-zxing", 18},
    {"real-dev", "real-qr-5", 8},
    {"real-dev", "real-qr-5-zxing", 10},
    {"real-dev", "real-qr-6", 8},
    {"real-dev", "real-qr-6-zxing", 8},
    {"real-dev", "real-qr-7", 0},
    {"real-dev", "real-ean13-1", 6},
    {"real-dev", "real-ean13-1-zxing", 16},
    {"real-dev", "real-ean13-2", 7},
    {"real-dev", "real-ean13-2-zxing", 12},
    {"real-dev", "real-ean13-3", 4},
    {"real-dev", "real-ean13-3-zxing", 28},
    {"real-dev", "real-ean13-4", 8},
    {"real-dev", "real-ean13-4-zxing", 8},
    {"real-dev", "real-ean13-5-zxing", 0},
    // The add-on sets hold codes with a two- or five-digit add-on: the main code is
    // what must be read.
    {"real-dev", "real-ean13-addon-1", 3},
    {"real-dev", "real-ean13-addon-1-zxing", 1},
    {"real-dev", "real-upca-1", 3},
    {"real-dev", "real-upca-1-zxing", 11},
    {"real-dev", "real-upca-2", 11},
    {"real-dev", "real-upca-2-zxing", 21},
    {"real-dev", "real-upca-3", 3},
    {"real-dev", "real-upca-3-zxing", 9},
    {"real-dev", "real-upca-4", 4},
    {"real-dev", "real-upca-4-zxing", 7},
    {"real-dev", "real-upca-5", 8},
    {"real-dev", "real-upca-5-zxing", 16},
    {"real-dev", "real-upca-6-zxing", 0},
    {"real-dev", "real-upca-addon-1", 3},
};
