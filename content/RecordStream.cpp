/*
 * Encodes and decodes the fields of a history record over an abstract byte stream, with a reader
 * and a writer that work in memory. The multi-byte fields are put together byte by byte, so the
 * format does not depend on the machine's byte order. Each function passes on a failed Read or
 * Write at once; a writer may by then have taken part of a field, while the reading functions fill
 * their output last.
 */
#include "content/RecordStream.h"

#include <cstring>
#include <limits>

bool CMemoryRecordWriter::Write(const void* pData, std::size_t nBytes) {
    const auto* pBytes = static_cast<const std::uint8_t*>(pData);
    m_vBytes.insert(m_vBytes.end(), pBytes, pBytes + nBytes);
    return true;
}

bool CMemoryRecordReader::Read(void* pData, std::size_t nBytes) {
    // Compared with the bytes left rather than as m_nPos + nBytes, which could wrap for a huge
    // count. m_nPos never passes m_nBytes, so the subtraction cannot wrap either.
    if (nBytes > m_nBytes - m_nPos) return false;
    // An empty string reads zero bytes into an empty vector, whose data() may be null; memcpy must
    // not be given that even for zero bytes.
    if (nBytes > 0) std::memcpy(pData, m_pData + m_nPos, nBytes);
    m_nPos += nBytes;
    return true;
}

namespace {

// Low byte first: 0x1234 is stored as 34 12, and GetU16 reverses it.
void PutU16(std::uint8_t* p, std::uint16_t nValue) {
    p[0] = static_cast<std::uint8_t>(nValue & 0xFF);
    p[1] = static_cast<std::uint8_t>(nValue >> 8);
}

std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

}  // namespace

bool WriteRecordByte(IRecordWriter* pFile, std::uint8_t nValue) { return pFile->Write(&nValue, 1); }

bool WriteRecordTime(IRecordWriter* pFile, const SYSTEMTIME& time) {
    // The order is part of the file format and must match the one in ReadRecordTime: the day of
    // the week stands before the day.
    const WORD aFields[8] = {time.wYear, time.wMonth, time.wDayOfWeek, time.wDay,
                             time.wHour, time.wMinute, time.wSecond,    time.wMilliseconds};
    std::uint8_t aBytes[16];
    for (int i = 0; i < 8; ++i) PutU16(aBytes + 2 * i, aFields[i]);
    return pFile->Write(aBytes, sizeof aBytes);
}

bool WriteRecordString(IRecordWriter* pFile, const std::optional<std::u16string>& str) {
    const std::size_t nLength = str ? str->size() : 0;
    // The count is read back as signed, so a longer string would look negative to the reader.
    if (nLength > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
    const auto nCount = static_cast<std::uint32_t>(nLength);
    // The count is in UTF-16 units, not bytes: 300 units give 2C 01 00 00, followed by 600 bytes.
    const std::uint8_t aCount[4] = {static_cast<std::uint8_t>(nCount), static_cast<std::uint8_t>(nCount >> 8),
                                    static_cast<std::uint8_t>(nCount >> 16), static_cast<std::uint8_t>(nCount >> 24)};
    if (!pFile->Write(aCount, sizeof aCount)) return false;
    // Null and empty strings both end here, as four zero bytes.
    if (nLength == 0) return true;
    std::vector<std::uint8_t> vUnits(2 * nLength);
    for (std::size_t i = 0; i < nLength; ++i) PutU16(vUnits.data() + 2 * i, (*str)[i]);
    return pFile->Write(vUnits.data(), vUnits.size());
}

bool ReadRecordByte(IRecordReader* pFile, std::uint8_t* pnValue) { return pFile->Read(pnValue, 1); }

bool ReadRecordTime(IRecordReader* pFile, SYSTEMTIME* pTime) {
    // Read into a local block first, so a short read leaves *pTime untouched.
    std::uint8_t aBytes[16];
    if (!pFile->Read(aBytes, sizeof aBytes)) return false;
    WORD* aFields[8] = {&pTime->wYear, &pTime->wMonth,  &pTime->wDayOfWeek, &pTime->wDay,
                        &pTime->wHour, &pTime->wMinute, &pTime->wSecond,    &pTime->wMilliseconds};
    for (int i = 0; i < 8; ++i) *aFields[i] = GetU16(aBytes + 2 * i);
    return true;
}

bool ReadRecordString(IRecordReader* pFile, std::optional<std::u16string>* pStr) {
    std::uint8_t aCount[4];
    if (!pFile->Read(aCount, sizeof aCount)) return false;
    const std::uint32_t nRaw = static_cast<std::uint32_t>(aCount[0]) | (static_cast<std::uint32_t>(aCount[1]) << 8) |
                               (static_cast<std::uint32_t>(aCount[2]) << 16) |
                               (static_cast<std::uint32_t>(aCount[3]) << 24);
    // Counts from 0x80000000 up have the sign bit set.
    if (nRaw > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max())) return false;  // negative
    // A damaged count must not make us allocate more than the file could hold.
    if (static_cast<std::uint64_t>(nRaw) * 2 > pFile->Remaining()) return false;
    std::vector<std::uint8_t> vUnits(static_cast<std::size_t>(nRaw) * 2);
    if (!pFile->Read(vUnits.data(), vUnits.size())) return false;
    // Built aside and moved to *pStr at the end, so a failure above keeps the caller's old value.
    std::u16string str(nRaw, u'\0');
    for (std::uint32_t i = 0; i < nRaw; ++i) str[i] = static_cast<char16_t>(GetU16(vUnits.data() + 2 * i));
    *pStr = std::move(str);
    return true;
}
