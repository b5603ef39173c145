// The plain values that the stores hand to their readers. Times are UTC FILETIME values.
// A value with no thread of its own: whoever holds one keeps it to one thread at a time.
#pragma once

#include "System/QVGUID.h"

#include <string>

// The cursor that a reader keeps between calls: one index record of one file, and the bubble that it held, so that reading goes
// on beside that bubble when the file has left or lost that record since (regulation removes files, and cuts one back as it
// ends it).
struct TStorePosition
{
    static constexpr uint64_t kNone = UINT64_MAX;

    CQVGUID fileGUID;
    uint64_t position = kNone;
    CQVGUID bubbleGUID; // null where its record could not be read

    bool IsValid() const { return !fileGUID.IsNull() && position != kNone; }
    bool operator==(const TStorePosition&) const = default;
};

// What the closed files of a store hold.
struct TStoreRange
{
    uint64_t size = 0; // bytes
    uint64_t oldest = 0;
    uint64_t newest = 0;
};

// A file that regulation removed: its times as recorded, and with the clock's shift, by the real time since.
struct TRemovedFile
{
    TStoreRange recorded;
    uint64_t realFirst = 0;
    uint64_t realLast = 0;
};

struct TStoreFileInfo
{
    CQVGUID guid;
    std::string path;
    uint64_t size = 0;
};
