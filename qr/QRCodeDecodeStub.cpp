// Stand-in for the decoder until it is built: every matrix is refused, so Read
// reports no symbol. Removed when the decoding stages take its place.

#include "qr/QRCode.h"

bool CQRCode::Decode() { return false; }
