// What a camera sends that has to be dropped: pictures cut short or malformed, values that the payload format reserves, parts too
// large to hold. It is said once an episode, as errors, which the default log level writes: one line at the first drop, naming
// the stream and what was dropped, and one at the end of the episode, with how many of each kind were dropped. An episode ends
// when kQuietMs pass without a drop, or with the connection. Nothing is said a frame.
//
// The stream owns it and gives it its label; the splitters, depacketisers and decoders that read the stream's bytes note their
// drops in it. Any thread; its lock is a leaf.
#pragma once

#include "System/DropTally.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

class CQVBadInput
{
public:
    static constexpr uint32_t kQuietMs = 10'000;

    // Asked only when a line is written, so a rename shows in the next one.
    void SetLabel(std::function<std::string()> label);

    // `kind` says what was dropped, as "truncated jpeg"; `count`, how many of it, as packets that a gap lost.
    void Note(std::string_view kind, size_t count = 1);
    // Ends the episode if it has been quiet long enough. Costs one load while there is none: call it as often as frames come.
    void Step()
    {
        if (m_open.load(std::memory_order_relaxed))
            EndIfQuiet();
    }
    // The connection is over: so is the episode.
    void End();

    bool IsOpen() const { return m_open; }

private:
    struct TEpisode
    {
        DropTally dropped;
        uint32_t lengthMs = 0;
    };

    void EndIfQuiet();
    TEpisode Close(); // under the lock
    void WriteEnd(const TEpisode& episode) const;
    std::string GetLabel() const;

    mutable std::mutex m_mutex;
    std::function<std::string()> m_label;
    DropTally m_dropped;
    uint32_t m_firstTick = 0;
    uint32_t m_lastTick = 0;
    std::atomic<bool> m_open{false};
};
