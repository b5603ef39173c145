// The order in which a store keeps a stream's bubbles. The searches bisect a file by time and by GUID, so both rise strictly
// within a file, and a reader that steps on into the next file finds the times still rising. A time that does not rise (frames
// that arrived together, a clock that wavers) is a fault of the source, and ends no file: the bubble keeps its place with the
// least time after the one before it, and that is said once an episode. A GUID that does not rise (bubbles that changed places
// after they were made) likewise takes a new one.
//
// Two things are not wavering, and are said each time:
// - a step back of the source's clock by more than kStepBack, which would otherwise squeeze all that follows into microseconds:
//   the bubbles go on after the last one until a key frame, which begins a file with its own time;
// - a jump forward of kHole or more in the times of the file being written (a clock set forward, a source that sent nothing
//   for that long, a server whose threads were held up). The file goes on; its age ends it, at a key frame, once its span
//   passes its period. A stream of sparse events (log lines, I/O states, tickets, the records of an analysis) has no gap to
//   say: minutes without an event are its ordinary pace, so its times go on without a word.
//
// The store's writer owns it and calls it under its lock.
#pragma once

#include "Bubble/QVBubble.h"
#include "System/QVTime.h"

#include <functional>
#include <string>

class StoreTimeline
{
public:
    static constexpr uint64_t kStepBack = 2 * kFileTimePerSecond;
    static constexpr uint64_t kHole = 300 * kFileTimePerSecond;

    enum class Kind
    {
        Rises,
        Wavers,       // kept just after the one before
        StepsBack,    // likewise, until a key frame
        BeginsAtStep, // the key frame after a step back, with its own time
        Jumps
    };

    struct TPlacement
    {
        Kind kind = Kind::Rises;
        uint64_t time = 0; // what the bubble is kept with
        CQVGUID guid;
        bool fileOpen = false;       // a file was being written
        bool endsFileBefore = false; // and it ends before this bubble, at a step back or where only that keeps the GUIDs rising
    };

    // What it says names the stream by `describe`, which it calls only then.
    explicit StoreTimeline(std::function<std::string()> describe);

    // Before the first bubble: the stream brings sparse events, not a continuous flow of frames.
    void SetSparse(bool sparse) { m_sparse = sparse; }

    // `fileOpen`: a file is being written; `mayBegin`: the bubble may begin one.
    TPlacement Judge(const CQVBubble& bubble, bool fileOpen, bool mayBegin) const;

    // The bubble as it is to be kept, with the placement's time and GUID.
    static CQVBubble Apply(const CQVBubble& bubble, const TPlacement& placement);

    // Once the bubble is in a file; says what is new.
    void Commit(const CQVBubble& original, const TPlacement& placement);

    // What was committed since the last Save is given back, to be placed again.
    void Save() { m_saved = m_state; }
    void Restore() { m_state = m_saved; }
    // To just after the bubble kept so, for the bubbles after it that a file gave back, to be placed again as they were kept.
    void Rewind(uint64_t time, CQVGUID guid)
    {
        m_state.lastTime = time;
        m_state.lastGUID = guid;
    }

private:
    struct TState
    {
        uint64_t lastTime = 0; // 0 until a first bubble
        CQVGUID lastGUID;
        bool stepPending = false; // a step back waits for its key frame
        bool wavering = false;    // an episode has been said
        uint64_t lastWavered = 0; // the time kept for the last bubble that wavered
    };

    void SayWavering(const CQVBubble& original) const;

    const std::function<std::string()> m_describe;
    bool m_sparse = false;
    TState m_state;
    TState m_saved;
};
