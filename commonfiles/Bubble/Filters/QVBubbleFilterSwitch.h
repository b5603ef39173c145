// Decides which bubbles of a stream are recorded. In continuous mode all pass. In event mode they wait in a queue, where a
// detector marks those around an event; marked ones go on to the output at once, beginning with a key frame, so that a crash
// loses nothing of an event that has begun. Unmarked ones before them can then never go, since the output must not go back in
// time. The rest are dropped as they age out by the stream's own times, or at once before a gap longer than the queue's span: a
// silence alone drops nothing, since what comes after it may be a backlog that follows on. The output begins at a key frame
// wherever it does not follow on from the last bubble that went out. An event's windows are spans of the stream's own times; one
// that a step of the clock crosses (the times back by more than 2 s, or ahead by more than the queue's span) moves its end with
// the step, so that it lasts as long as it would have.
//
// The switch holds back its input's age limit, so that its thread may be starved for a while and still see every bubble. What
// it loses past the input's count or size limit is logged, and its output's readers see it as their own loss.
//
// Its store may read the output on the switch's thread, after each step or flush that let something out (SetReader), outside the
// filter mutex, so that a detector's trigger never waits for the disk; what a step lets out goes in parts of at most half the
// output, each read before the next, so that a backlog larger than the output (a camera's, after the server was held up) costs
// that store nothing; a trigger first takes in what the input holds, so that it
// finds the bubble that was analysed while the switch's thread writes. Its thread takes a quarter of a second of input at once
// (kRecordingBatchMs), except in event mode while bubbles pass, which it takes as they come; a trigger that marks something, or
// lets bubbles pass, wakes it. While it runs in continuous mode, a thread that it shares with other switches takes its batches
// in place of its own, which then sleeps through its input (RecordingBatches).
//
// The stream's recording settings own it and call ThreadStep from their thread; detectors call from theirs. Every operation takes
// the filter mutex. Times are the bubbles' UTC FILETIME values.
#pragma once

#include "Bubble/QVBubbleFilter.h"

#include <atomic>
#include <deque>
#include <optional>

enum class SwitchMode
{
    Continuous,
    Event
};

class CQVBubbleFilterSwitch : public CQVBubbleFilter
{
public:
    CQVBubbleFilterSwitch();

    std::string_view GetClassName() const override { return "CQVBubbleFilterSwitch"; }

    // The windows start at 500 ms and only grow, since several detectors share the switch. The pre-window stops at 10 s.
    void Configure(SwitchMode mode, uint32_t preWindowMs, uint32_t postWindowMs);

    void Reset();                  // empties the queue; the mode and the windows stay
    void SetEnabled(bool enabled); // closes at once, and opens at the next key frame

    // Marks the first bubble at or after the time, that many around it and, if asked, the two windows. A time later than the
    // newest bubble is ignored.
    void Trigger(uint64_t eventTime, bool useWindows, uint32_t countBefore, uint32_t countAfter);

    void MarkKeyFrameBefore(uint64_t time); // that one key frame alone
    void Flush();                           // in event mode: lets the marked bubbles out and empties the queue

    // The switch holds back its input's age limit, so that a starved thread loses nothing. One that is left unread lets go first;
    // its next step takes hold again.
    void LetGoOfInput();

    // The thread that steps it, when it is not its own (a microphone's decoder's): a trigger that marks something wakes it.
    void SetStepper(CQVThread* stepper) { m_stepper = stepper; }

    // Run after every step and flush that let bubbles out, on the thread that made it; null for none.
    void SetReader(std::weak_ptr<CQVPublishedReader> reader);
    // What its reader loses of all that the input holds, for a stop that gives up on a disk that stalls; empty when nothing.
    std::string DescribeWhatAnExitLoses();

    // Takes all that the input holds, and lets out at once what it lets out. False when there was nothing, and on its own thread
    // after a gathered batch too, so that the thread dozes at once for the next one.
    bool ThreadStep() override;

    // It joins the shared batches as it starts, and leaves them as it stops.
    bool Start() override;
    void Stop() override;

    // A step of the shared thread that takes its batches: nothing in event mode, which its own thread steps. Gives the time of
    // the newest bubble that it let out, if it let any out.
    std::optional<uint64_t> StepBatch();

private:
    struct TElement
    {
        CQVBubble bubble;
        uint64_t sequence = 0; // of the bubbles read, which tells whether it follows the last one that went out
        bool pass = false;
        bool settled = false; // sent, or passed over for good
    };

    CQVThread& GetStepper()
    {
        CQVThread* const stepper = m_stepper;
        return stepper ? *stepper : GetThread();
    }
    void ResetGate();
    bool ChooseGatherTime();
    void ChooseStepper();
    bool TakeInput();
    std::shared_ptr<CQVPublishedReader> Publish(); // the reader to run once the filter mutex is released
    static void LetRead(const std::shared_ptr<CQVPublishedReader>& reader);
    void PublishRest(); // outside the filter mutex
    void NoteLoss(const CQVBubbleDistributor& input);
    void Admit(CQVBubble&& bubble);
    void ReleaseOld(const CQVBubbleDistributor& input);
    void LetGoBeforeGap(uint64_t time);
    void SendMarked();
    void SendIfMarked(TElement& held);
    void Send(const CQVBubble& bubble, uint64_t sequence);
    void ReleaseHead();
    size_t CountReleasable() const;
    bool Overflows() const;
    std::optional<size_t> FindFirstFrom(uint64_t time) const;
    std::optional<size_t> FindKeyFrameAtOrBefore(size_t index) const;
    size_t MarkWindows(size_t index, uint64_t eventTime, bool& marked);
    void FollowStep(uint64_t time);       // before the bubble of that time is admitted
    bool Mark(size_t first, size_t last); // whether any of them is to be sent now

    CQVBubbleDistributor& m_output;
    CQVRingCursor m_cursor;
    SwitchMode m_mode = SwitchMode::Continuous;
    uint32_t m_preWindowMs = 500;
    uint32_t m_postWindowMs = 500;

    uint32_t m_passCount = 0;       // how many more bubbles are marked as they enter
    uint64_t m_passUntil = 0;       // and so are those earlier than this
    bool m_passesWindowEnd = false; // and the first after it, a block of sound that holds the window's end
    uint64_t m_newestTime = 0;      // of the last bubble admitted
    uint64_t m_lastRead = 0;        // the sequence of the last bubble read
    uint64_t m_lastSent = 0;        // and of the last that went out; 0 for none
    uint64_t m_lastSentTime = 0;    // the time of that one
    bool m_enabled = true;
    bool m_synchronised = true;        // a key frame has come since the switch was last disabled
    std::deque<TElement> m_fifo;       // oldest first
    std::vector<CQVBubble> m_incoming; // what a step reads from its input, kept for its room
    std::vector<CQVBubble> m_outgoing; // for the output, at the end of the step
    std::weak_ptr<CQVPublishedReader> m_reader;
    DistributorPtr m_sharedInput; // while the shared batches hold it
    bool m_ownThreadWakesOnInput = true;
    std::atomic<CQVThread*> m_stepper{nullptr}; // set by the owner, read by the triggers
};
