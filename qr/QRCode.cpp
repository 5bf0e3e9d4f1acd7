#include "qr/QRCode.h"

CQRCode::CQRCode() : m_pText(std::make_unique<char16_t[]>(QR_TEXT_CAPACITY)) {}

CQRCode::~CQRCode() = default;
