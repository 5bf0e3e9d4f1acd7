#pragma once
// Item records as the history file stores them. Core.
//
// The file is the records of all entries, oldest first, without a header or a
// count; each item class writes and reads its own record (WriteRecord,
// ReadRecord).

#include "content/TaggedData.h"
#include "content/RecordStream.h"

#include <cstdint>
#include <memory>

// Reads one record of any type; null at the end of the records, at a type byte
// above the last type, or when the record cannot be read whole.
std::unique_ptr<CTaggedData> ReadItem(IRecordReader* pFile);

// Reads records until ReadItem returns null, keeping the newest nMaxEntries.
void ReadItems(IRecordReader* pFile, CTaggedDataList& entries, std::size_t nMaxEntries);
