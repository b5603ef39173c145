/*
 * Walks a store from a date, bubble by bubble, and tests each for a text, for motion or for a
 * graph value. A search ends with a match, with nothing, or, once its budget is spent, with a date
 * from which to go on. Motion is measured between two neighbouring index images, so FindActivity
 * and ScanGraph carry the previous record from one step to the next. The budget is looked at
 * between bubbles and does not interrupt a read.
 */
#include "Servers/RealTime/Commands/RecordSearch.h"

#include "Bubble/Typed/QVBubbleRecords.h"
#include "System/Buffer/ByteIO.h"
#include "System/QVTime.h"
#include "System/QVTimeout.h"
#include "System/Text/Text.h"
#include "Video/ImageDifference.h"

namespace realtime
{
namespace
{

constexpr uint32_t kGraphBudgetMs = 500;
constexpr uint32_t kTextBudgetMs = 1000;
constexpr uint32_t kActivityBudgetMs = 2000;

// Lies outside the 0 and 1 of a defined logic point.
constexpr int64_t kUndefinedLogic = 255;
// Held in 64 bits, this is 4294967295 and not -1.
constexpr int64_t kUndefinedAnalog = 0xFFFFFFFF;

// One small image of the motion index. One that cannot be read has no pixels.
struct TIndexRecord
{
    bool inMotion = false; // otherwise it is the image before a run, which is never compared with the run before
    int32_t width = 0;
    int32_t height = 0;
    CQVBuffer pixels;

    TIndexRecord() = default;
    explicit TIndexRecord(const CQVBubble& bubble)
    {
        ByteReader reader(bubble.GetPayload());
        // Zero marks an image within a run of motion.
        inMotion = reader.I32() == 0;
        width = reader.I32();
        height = reader.I32();
        // The pixels must fill the rest of the payload exactly. The product is formed in 64 bits,
        // as 70000 by 70000 would already overflow 32.
        if (width > 0 && height > 0 && uint64_t{CQVMask::kBytesPerPixel} * width * height == reader.Remaining())
            pixels.SetData(reader.Rest());
    }
};

// The mean masked difference of two images, given in order of time. No value comes back when the
// later one starts a run, has no pixels or cannot be compared; that is not the same as a
// difference of 0.
std::optional<int> MeasureActivity(const TIndexRecord& earlier, const TIndexRecord& later, const CQVMask& mask)
{
    if (!later.inMotion || later.pixels.GetSize() == 0)
        return std::nullopt;
    // The mask is rendered at the size of the later image, so it applies whatever resolution the
    // index has.
    CQVBuffer maskImage;
    mask.Render(later.width, later.height, maskImage);
    CQVBuffer difference;
    TColor level = 0;
    if (!ComputeMaskedDifference(later.width, later.height, later.pixels, earlier.pixels, maskImage, difference, level))
        return std::nullopt;
    return GetColorMean(level);
}

bool Step(CQVBubbleFilterStore& store, int32_t direction, TStorePosition& position, CQVBubble& bubble)
{
    return direction > 0 ? store.ReadNext(position, bubble) : store.ReadPrevious(position, bubble);
}

// The next search is to begin with this bubble.
TSearchResult ResumeAt(const CQVBubble& bubble, int32_t direction)
{
    // Searches pass over a bubble at the very date, so the date is moved one unit against the
    // direction. Going forwards from a bubble at 1000 gives 999, going backwards 1001, and the
    // bubble is read again.
    return {.status = Status::OutOfTime, .resumeDate = ShiftClamped(bubble.GetTime(), direction > 0 ? -1 : 1)};
}

// Nothing when the search goes on.
std::optional<TSearchResult> ExamineText(const CQVBubble& bubble, std::string_view text)
{
    if (text.empty() || FindNoCase(AsText(bubble.GetPayload()), text) != std::string_view::npos)
        return TSearchResult{Status::Done, bubble};
    // An empty bubble ends the search with NothingThere; any other without the text lets it go on.
    return bubble.GetLength() == 0 ? std::optional(TSearchResult{}) : std::nullopt;
}

std::optional<int64_t> GetPointValue(const std::optional<TBubbleIO>& state)
{
    if (state && state->kind == TBubbleIO::Kind::Logic)
        return state->defined ? state->value != 0 : kUndefinedLogic;
    if (state && state->kind == TBubbleIO::Kind::Analog)
        return state->defined ? state->value : kUndefinedAnalog;
    return std::nullopt;
}

std::optional<int64_t> GetGraphValue(const CQVBubble& bubble, GraphSource source, const TGraphRequest& request,
                                     TIndexRecord& previous)
{
    switch (source)
    {
    case GraphSource::Motion: {
        // The current record takes the place of the previous one even when no value results.
        // Skipping a bubble would pair images that are not neighbours.
        const TIndexRecord earlier = std::exchange(previous, TIndexRecord(bubble));
        return MeasureActivity(earlier, previous, request.mask);
    }
    case GraphSource::Point: return GetPointValue(CQVBubbleIO(bubble).GetIO());
    case GraphSource::Tickets:
        // Tickets are compared in lower case, plates as they are written. Each match counts as 1.
        if (const auto ticket = CQVBubbleTicket(bubble).GetText();
            ticket && Contains(MakeLowerLatin1(*ticket), MakeLowerLatin1(request.text)))
            return 1;
        break;
    case GraphSource::Plates:
        if (const auto plate = CQVBubblePlate(bubble).GetPlate(); plate && Contains(plate->text, request.text))
            return 1;
        break;
    }
    return std::nullopt;
}

} // namespace

TSearchResult FindText(CQVBubbleFilterStore& store, uint64_t date, int32_t direction, std::string_view text)
{
    const CQVTimeout budget(kTextBudgetMs);
    CQVBubble bubble;
    TStorePosition position = store.ReadAt(date, direction, bubble);
    while (position.IsValid())
    {
        if (const std::optional<TSearchResult> result = ExamineText(bubble, text))
            return *result;
        // Direction 0 has no neighbour to step to: one bubble is examined and its own date
        // returned.
        if (direction == 0)
            return {.status = Status::OutOfTime, .resumeDate = bubble.GetTime()};
        if (!Step(store, direction, position, bubble))
            break;
        // Tested after the step, when the new bubble is not yet examined; ResumeAt makes the next
        // search start with it.
        if (budget.IsExpired())
            return ResumeAt(bubble, direction);
    }
    return {};
}

TSearchResult FindTextInReferences(CQVBubbleFilterStore& store, uint64_t date, int32_t direction, std::string_view text)
{
    CQVBubble bubble;
    // A stop request ends the loop with the same answer as an unsuccessful search.
    while (!CQVThread::IsCurrentStopRequested() && store.SearchReference(date, direction, bubble).IsValid())
    {
        if (const std::optional<TSearchResult> result = ExamineText(bubble, text))
            return *result;
        const uint64_t next = ShiftClamped(bubble.GetTime(), int64_t{direction});
        // The date must move strictly in the direction of the search. If clamping or the store
        // keeps it in place, the loop would otherwise find the same reference for ever.
        if (direction == 0 || (direction > 0 ? next <= date : next >= date))
            break;
        date = next;
    }
    return {};
}

TSearchResult FindActivity(CQVBubbleFilterStore& index, uint64_t date, int32_t direction, const CQVMask& mask, int level)
{
    const CQVTimeout budget(kActivityBudgetMs);
    CQVBubble bubble;
    TStorePosition position = index.ReadAt(date, direction, bubble);
    // The first bubble is no candidate, it only serves as one half of the first pair.
    TIndexRecord previous(bubble);
    while (position.IsValid() && Step(index, direction, position, bubble))
    {
        TIndexRecord current(bubble);
        // Going backwards, the bubble just read is the earlier one, hence the swap. An empty
        // optional compares below any number, so a pair without a measure never matches. The level
        // must be exceeded: at level 20, a mean of 20 goes on and 21 matches.
        if ((direction > 0 ? MeasureActivity(previous, current, mask) : MeasureActivity(current, previous, mask)) > level)
            return {Status::Done, bubble};
        if (budget.IsExpired())
            return ResumeAt(bubble, direction); // it is one half of the next pair
        previous = std::move(current);
    }
    return {};
}

std::optional<TGraph> ScanGraph(CQVBubbleFilterStore& store, GraphSource source, const TGraphRequest& request)
{
    CQVBubble bubble;
    // Tickets and plates start from a reference, the other sources from the bubble at the date.
    const bool fromReference = source == GraphSource::Tickets || source == GraphSource::Plates;
    TStorePosition position =
        fromReference ? store.SearchReference(request.begin, 1, bubble) : store.ReadAt(request.begin, 1, bubble);
    if (!position.IsValid())
        return std::nullopt;

    const CQVTimeout budget(kGraphBudgetMs);
    TGraph graph{.points = {}, .reached = request.end};
    TIndexRecord previous;
    // A first bubble beyond the end gives a graph without points, not an empty optional.
    while (bubble.GetTime() <= request.end)
    {
        // Kept because ReadNext overwrites the bubble, while the date reached must be that of the
        // last bubble evaluated.
        const uint64_t time = bubble.GetTime();
        if (const std::optional<int64_t> value = GetGraphValue(bubble, source, request, previous))
            graph.points.push_back({time, *value});
        // At the end of the recording the date reached stays the requested end, as there is
        // nothing more to ask for.
        if (!store.ReadNext(position, bubble))
            break;
        if (budget.IsExpired())
        {
            graph.reached = time;
            break;
        }
    }
    return graph;
}

} // namespace realtime
