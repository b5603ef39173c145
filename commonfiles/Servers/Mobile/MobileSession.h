// One client session of the mobile server. The record is made at its first opening and kept, with its mask and span, for a
// later opening; what it decodes, encodes and writes with is made at first use and freed when the session closes. Its parts
// each belong to one topic of the server: the pictures it follows, the search filter, its codecs, its video export and its
// download. A session runs one transfer at a time, a video export or a download, and the name of the file that the latest
// export or download gave is the session's, as its replies report it.
//
// The connection owns its sessions; only the connection's thread "CQVMobileSocket" touches them, and its destructor once that
// thread has stopped.
#pragma once

#include "Servers/Mobile/MobileCodecs.h"
#include "Servers/Mobile/MobileDownload.h"
#include "Servers/Mobile/MobileVideoExport.h"
#include "System/Values/QVMask.h"

#include <array>
#include <cstdint>
#include <string>

namespace mobile
{

// What the session's latest picture requests leave for the next one.
struct PictureState
{
    // The instant that a time of the wire means. A client steps on from the times that the server answered, and in the autumn
    // hour that repeats such a time names two instants: one of the latest answers' instants, when the time is its own, so that
    // stepping goes through both hours once; otherwise the time's first instant.
    uint64_t ResolveTime(int64_t wireTime) const;
    void RememberAnswer(uint64_t fileTime);

    int32_t lastImageId = 0;
    uint8_t lastMode = 0;
    uint64_t liveSequence = 0;          // of the image buffer
    std::array<uint64_t, 8> answered{}; // FILETIMEs, 0 where none
    size_t nextAnswered = 0;
};

// The mask and the span that searches in recordings look at.
struct SearchFilter
{
    SearchFilter() { mask.Reset(true); }

    bool maskSet = false;
    CQVMask mask; // rows from the top
    int64_t spanStart = 0;
    int64_t spanEnd = 0;
    uint16_t spanCount = 0;
};

struct Session
{
    enum class Transfer : uint32_t
    {
        None = 0,
        DownloadOpen = 3,
        DownloadReading = 4,
        VideoStarted = 10,
        VideoRunning = 11,
        VideoEnded = 12
    };

    bool IsExportingVideo() const { return transfer == Transfer::VideoStarted || transfer == Transfer::VideoRunning; }
    bool IsDownloading() const { return transfer == Transfer::DownloadOpen || transfer == Transfer::DownloadReading; }

    void Open(uint32_t sessionId);
    void Close();
    // Writes the index of a running video export and lets its store and decoder go; nothing if none runs.
    void EndVideoExport();

    bool inUse = false;
    uint32_t id = 0;
    PictureState pictures;
    SearchFilter search;
    SessionCodecs codecs;
    VideoExport video;
    Download download;
    Transfer transfer = Transfer::None;
    std::string fileName;
};

} // namespace mobile
