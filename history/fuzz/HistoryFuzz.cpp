// Fuzz target: the history file reader. Any bytes must load without a crash, a
// hang or an unbounded allocation, and what was loaded must write back to records
// that load to the same bytes again.

#include "content/ItemRecords.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t nSize) {
    CMemoryRecordReader reader(pData, nSize);
    CTaggedDataList entries;
    ReadItems(&reader, entries, 30);

    CMemoryRecordWriter writer;
    for (const auto& pEntry : entries) {
        if (!pEntry->WriteRecord(&writer)) std::abort();
        (void)pEntry->GetDisplayText();
        (void)pEntry->GetTypeLabel();
    }
    CMemoryRecordReader again(writer.Bytes().data(), writer.Bytes().size());
    CTaggedDataList reread;
    ReadItems(&again, reread, 30);
    if (reread.size() != entries.size()) std::abort();
    CMemoryRecordWriter second;
    for (const auto& pEntry : reread) pEntry->WriteRecord(&second);
    if (second.Bytes() != writer.Bytes()) std::abort();
    return 0;
}
