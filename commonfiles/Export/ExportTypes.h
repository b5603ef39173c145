// The plain values in which exports are asked for, described and reported. Times are UTC FILETIME values.
// A value with no thread of its own: whoever holds one keeps it to one thread at a time.
#pragma once

#include "System/QVGUID.h"

#include <string>
#include <vector>

// One stream of a request. The link only goes into the description of a video export.
struct TExportStream
{
    CQVGUID streamGUID;
    CQVGUID linkGUID;
};

struct TExportation
{
    static constexpr size_t kMaxStreams = 128;

    struct TStream
    {
        CQVGUID streamGUID;
        std::string type; // may be empty, like the name
        std::string name;
        CQVGUID linkGUID;

        bool operator==(const TStream&) const = default;
    };

    CQVGUID guid;
    uint64_t date = 0;
    std::string name;
    uint64_t begin = 0;
    uint64_t end = 0;
    std::vector<TStream> streams;

    bool operator==(const TExportation&) const = default;
};

// The numbers go to clients. Every status from 2 up is an error.
enum class ExportStatus : int32_t
{
    Running = 0,
    Finished = 1,
    AccessDenied = 5,
    WriteFault = 29,
    DiskFull = 112,
    Interrupted = 995,
    NothingRecorded = 1168 // the span holds no recording of any of its streams; what was written is kept
};

struct RT_EXPORT_STATE
{
    CQVGUID guid;
    std::string name;
    int64_t size = 0; // bytes written so far
    ExportStatus status = ExportStatus::Running;
    int32_t progress = 0; // percent
    std::string path;     // of the file, or of the folder with a trailing '/'
    uint64_t date = 0;
    uint64_t begin = 0;
    uint64_t end = 0;
};

struct RT_FILE_ITEM
{
    CQVGUID guid;
    std::string name; // below the export's folder, with the backslashes that clients expect
    int64_t size = 0;
    std::string path; // on this machine; given by GetExportFile only
};
