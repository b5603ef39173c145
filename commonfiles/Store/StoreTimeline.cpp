/*
 * Places each bubble against the last committed one, in three steps. Judge compares its time and
 * GUID with the held state and answers a placement without changing that state; Apply copies the
 * bubble with the placement's values; Commit logs what is new and makes the placement the state
 * that the next Judge compares with. A placement has to be committed against the state it was
 * judged by, since the messages measure from the last time still held there. Ending a file is left
 * to the caller, through endsFileBefore.
 */
#include "Store/StoreTimeline.h"

#include "System/Log.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"

#include <utility>

namespace
{

// An episode of times that do not rise ends once they have risen by themselves that long.
constexpr uint64_t kQuiet = 10 * kFileTimePerSecond;

std::string Date(uint64_t time)
{
    return FormatDateTime(time, kDateSlashedMs, kInLocalTime);
}

double Seconds(uint64_t span)
{
    return static_cast<double>(span) / kFileTimePerSecond;
}

} // namespace

StoreTimeline::StoreTimeline(std::function<std::string()> describe) : m_describe(std::move(describe)) {}

StoreTimeline::TPlacement StoreTimeline::Judge(const CQVBubble& bubble, bool fileOpen, bool mayBegin) const
{
    TPlacement placement{.time = bubble.GetTime(), .guid = bubble.GetBubbleGUID(), .fileOpen = fileOpen};
    const TState& state = m_state;
    // With nothing committed yet there is nothing to compare with, so the bubble keeps its own
    // time and GUID.
    if (state.lastTime == 0)
        return placement;
    const uint64_t time = bubble.GetTime();
    const uint64_t last = state.lastTime;
    if (time > last)
    {
        if (fileOpen && !m_sparse && time - last >= kHole)
            placement.kind = Kind::Jumps;
    }
    else if (last - time > kStepBack && mayBegin)
    {
        placement.kind = Kind::BeginsAtStep;
    }
    else
    {
        // A pending step keeps its kind even when the gap shrinks: with the last time at 100 s, a
        // bubble at 97 s steps back, and one at 98.5 s, only 1.5 s behind, still belongs to that
        // step and is not taken for wavering.
        placement.kind = last - time > kStepBack || state.stepPending ? Kind::StepsBack : Kind::Wavers;
        placement.time = last + 1;
    }

    // GUIDs need to rise only within a file, so without an open one the bubble keeps its own.
    if (!fileOpen)
        return placement;
    placement.endsFileBefore = placement.kind == Kind::BeginsAtStep;
    if (!placement.endsFileBefore && placement.guid <= state.lastGUID)
    {
        // Another run's GUIDs, as an export copies them, may all lie before the last one: then only a new file keeps the order.
        placement.guid = CQVObject::NewGUID();
        if (placement.guid <= state.lastGUID)
        {
            placement.guid = bubble.GetBubbleGUID();
            placement.endsFileBefore = true;
        }
        else if (placement.kind == Kind::Rises)
        {
            // The time rose but the GUID had to be replaced; as Wavers, this gets reported by
            // Commit. A jump stays a jump, new GUID or not.
            placement.kind = Kind::Wavers;
        }
    }
    return placement;
}

CQVBubble StoreTimeline::Apply(const CQVBubble& bubble, const TPlacement& placement)
{
    CQVBubble kept = bubble;
    // The local time moves by the same amount as the UTC time, so the offset between the two is
    // kept.
    if (placement.time != bubble.GetTime())
        kept.SetTimes(placement.time, bubble.GetLocalTime() + (placement.time - bubble.GetTime()));
    if (placement.guid != bubble.GetBubbleGUID())
        kept.SetBubbleGUID(placement.guid);
    return kept;
}

void StoreTimeline::Commit(const CQVBubble& original, const TPlacement& placement)
{
    TState& state = m_state;
    switch (placement.kind)
    {
    case Kind::Rises:
        state.stepPending = false; // the times came back by themselves
        break;
    case Kind::Jumps:
        QV_WARNING("storage", "store of %s : the times jump %.1f s forward, from %s to %s", m_describe().c_str(),
                   Seconds(placement.time - state.lastTime), Date(state.lastTime).c_str(), Date(placement.time).c_str());
        state.stepPending = false;
        break;
    case Kind::Wavers:
        if (!std::exchange(state.wavering, true))
            SayWavering(original);
        state.lastWavered = placement.time;
        break;
    case Kind::StepsBack:
    case Kind::BeginsAtStep:
        // The exchange keeps a step to one message: later bubbles of it find the flag set, and so
        // does the key frame that ends it, which clears it. A key frame that itself steps back
        // finds it clear and is reported.
        if (!std::exchange(state.stepPending, placement.kind == Kind::StepsBack))
            QV_WARNING("storage", "store of %s : the times step back %.1f s, from %s to %s : %s", m_describe().c_str(),
                       Seconds(state.lastTime - original.GetTime()), Date(state.lastTime).c_str(),
                       Date(original.GetTime()).c_str(),
                       placement.kind == Kind::StepsBack
                           ? "the bubbles go on after the last one until a key frame, which begins a new file"
                           : "a new file begins");
        break;
    }
    if (state.wavering && placement.kind != Kind::Wavers && placement.time - state.lastWavered >= kQuiet)
        state.wavering = false;
    // Updated last, because the messages above need the previous time.
    state.lastTime = placement.time;
    state.lastGUID = placement.guid;
}

void StoreTimeline::SayWavering(const CQVBubble& original) const
{
    const std::string how = original.GetTime() <= m_state.lastTime
                                ? Format("%.6f s before the one before it", Seconds(m_state.lastTime - original.GetTime()))
                                : std::string("with a GUID that is not after the one before it");
    QV_WARNING("storage",
               "store of %s : a bubble at %s comes %s : the bubbles keep their order, each just after the one before, for as "
               "long as their times do not rise",
               m_describe().c_str(), Date(original.GetTime()).c_str(), how.c_str());
}
