#pragma once
// The history file's records as items, and the repeat rule of the store. Core.
//
// The file is the records of all entries, oldest first, without a header or a
// count; each item class writes and reads its own record (WriteRecord,
// ReadRecord).

#include "content/TaggedData.h"
#include "history/RecordStream.h"

#include <cstdint>
#include <memory>

// Reads one record of any type; null at the end of the records, at a type byte
// above the last type, or when the record cannot be read whole.
std::unique_ptr<CTaggedData> ReadItem(IRecordReader* pFile);

// Reads records until ReadItem returns null, keeping the newest nMaxEntries.
void ReadItems(IRecordReader* pFile, CTaggedDataList& entries, std::size_t nMaxEntries);

// A local time as 100-nanosecond units since 1601-01-01; false when the fields do
// not form a valid date and time.
bool SystemTimeToTicks(const SYSTEMTIME& time, std::uint64_t* pnTicks);

// The newest entry and a new item are a repeat when their type labels and their
// display texts are equal and their times lie less than four minutes apart.
bool IsRepeat(const CTaggedData& entry, const CTaggedData& item);
