// The searches through a recording. Each runs on the caller's thread, and those that may take long stop at a time budget.
// A positive direction goes forwards and a negative one backwards; a bubble at the very date is passed over.
#pragma once

#include "Servers/RealTime/Protocol.h"
#include "Store/QVBubbleFilterStore.h"
#include "System/Values/QVMask.h"

namespace realtime
{

struct TSearchResult
{
    Status status = Status::NothingThere;
    CQVBubble bubble{};      // the match, when done
    uint64_t resumeDate = 0; // when out of time: the search from this date misses nothing
};

// In the raw payload, whatever its case. An empty text matches anything.
TSearchResult FindText(CQVBubbleFilterStore& store, uint64_t date, int32_t direction, std::string_view text);
TSearchResult FindTextInReferences(CQVBubbleFilterStore& store, uint64_t date, int32_t direction, std::string_view text);

// In a motion index: the first record whose difference from its neighbour, inside the mask, exceeds the level.
TSearchResult FindActivity(CQVBubbleFilterStore& index, uint64_t date, int32_t direction, const CQVMask& mask, int level);

enum class GraphSource
{
    Motion,
    Point,
    Tickets,
    Plates
};

struct TGraphRequest
{
    uint64_t begin = 0;
    uint64_t end = 0;
    CQVMask mask;     // for motion
    std::string text; // for tickets and plates
};

struct TGraph
{
    struct TPoint
    {
        uint64_t time;
        int64_t value;
    };

    std::vector<TPoint> points;
    uint64_t reached = 0; // the end, unless the time ran out
};

// Nothing when the store has no bubble after the beginning.
std::optional<TGraph> ScanGraph(CQVBubbleFilterStore& store, GraphSource source, const TGraphRequest& request);

} // namespace realtime
