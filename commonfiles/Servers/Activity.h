// The activity records that a motion detection stores beside its stream (docs/detection.md, output 0), and how client servers
// find motion in them: two records in a row are compared inside a mask, and a mean change above 32 is activity.
//
// A scan belongs to one thread. It reads the store through its own position, and stops at its time budget or at a stop of the
// calling thread, so that a server that stops never waits on a long search.
#pragma once

#include "Bubble/QVBubble.h"
#include "Store/StoreTypes.h"
#include "System/QVTimeout.h"

#include <functional>
#include <optional>

class CQVBubbleFilterStore;
class CQVMask;

struct TActivityImage
{
    static constexpr int32_t kMaxSide = 4096;

    enum Format : int32_t
    {
        Motion = 0,      // a picture with motion
        BeforeMotion = 1 // the picture before a run of motion
    };

    int32_t format = Motion;
    int32_t width = 0;
    int32_t height = 0;
    ByteSpan pixels; // width x height x 3 bytes, a view into the record

    // Nothing for a record that is too short for its size, or whose sides lie outside 1 to 4096.
    static std::optional<TActivityImage> Read(ByteSpan payload);
};

inline constexpr int kActivityThreshold = 32;

// The mean change between two images of one size inside the mask (rows from the top); nothing when they cannot be compared.
std::optional<int> CompareActivity(const CQVMask& mask, const TActivityImage& current, const TActivityImage& previous);

class ActivityScan
{
public:
    enum class End
    {
        Found,     // the visitor asked to stop
        Exhausted, // no further record
        OutOfTime, // the budget ran out
        Stopped    // the calling thread is stopping
    };

    // For each record after the first: its time and, when the pair could be compared, the level. True stops the scan there.
    using Visitor = std::function<bool(const CQVBubble& record, std::optional<int> level)>;

    // Forwards for a positive direction, else backwards. The mask must outlive the scan.
    ActivityScan(CQVBubbleFilterStore& store, const CQVMask& mask, int direction);

    // False when there is no record from `time` on in the direction.
    bool Start(uint64_t time);
    End Run(uint32_t budgetMs, const Visitor& visit);
    uint64_t GetTime() const { return m_current.GetTime(); } // of the last record read

private:
    bool Advance();
    std::optional<int> CompareLast() const;

    CQVBubbleFilterStore& m_store;
    const CQVMask& m_mask;
    const int m_direction;
    TStorePosition m_position;
    CQVBubble m_previous;
    CQVBubble m_current;
    bool m_hasPrevious = false;
};
