#pragma once
// Byte streams for history records, and the encoding of the fields a record is
// made of. Core: standard library only, so the record format can be tested and
// fuzzed without a file system.
//
// Every number is little-endian. A time is a SYSTEMTIME as eight unsigned 16-bit
// values. A string is a signed 32-bit count of UTF-16 code units followed by the
// units, without a terminating zero; a null string is written with count 0 and
// reads back as an empty string.

#include "base/Types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Where records are written. Write reports whether all bytes were taken.
class IRecordWriter {
public:
    virtual bool Write(const void* pData, std::size_t nBytes) = 0;

protected:
    ~IRecordWriter() = default;
};

// Where records are read from. Read fills all nBytes or fails; Remaining tells how
// many bytes are left, so a damaged count can be refused before anything is
// allocated for it.
class IRecordReader {
public:
    virtual bool Read(void* pData, std::size_t nBytes) = 0;
    virtual std::uint64_t Remaining() const = 0;

protected:
    ~IRecordReader() = default;
};

// Collects records in memory; never fails.
class CMemoryRecordWriter final : public IRecordWriter {
public:
    bool Write(const void* pData, std::size_t nBytes) override;
    const std::vector<std::uint8_t>& Bytes() const { return m_vBytes; }

private:
    std::vector<std::uint8_t> m_vBytes;
};

// Reads records from a borrowed block of bytes, which must outlive the reader.
class CMemoryRecordReader final : public IRecordReader {
public:
    CMemoryRecordReader(const std::uint8_t* pData, std::size_t nBytes) : m_pData(pData), m_nBytes(nBytes) {}
    bool Read(void* pData, std::size_t nBytes) override;
    std::uint64_t Remaining() const override { return m_nBytes - m_nPos; }

private:
    const std::uint8_t* m_pData;
    std::size_t m_nBytes;
    std::size_t m_nPos = 0;
};

// Type bytes of the records.
enum ERecordType : std::uint8_t {
    RECORD_TEXT = 0,
    RECORD_LINK = 1,
    RECORD_SMS = 2,
    RECORD_PHONE = 3,
    RECORD_BUSINESS_CARD = 4,
};
constexpr std::uint8_t kLastRecordType = RECORD_BUSINESS_CARD;

bool WriteRecordByte(IRecordWriter* pFile, std::uint8_t nValue);
bool WriteRecordTime(IRecordWriter* pFile, const SYSTEMTIME& time);
bool WriteRecordString(IRecordWriter* pFile, const std::optional<std::u16string>& str);

// Each Read writes its output only on success.
bool ReadRecordByte(IRecordReader* pFile, std::uint8_t* pnValue);
bool ReadRecordTime(IRecordReader* pFile, SYSTEMTIME* pTime);
// A negative count, or one larger than what is left to read, fails the read.
bool ReadRecordString(IRecordReader* pFile, std::optional<std::u16string>* pStr);
