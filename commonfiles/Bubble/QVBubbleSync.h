// Paces a replay: it maps the times that bubbles carry onto the wall clock. One sender thread owns it; it has no lock.
// All times are FILETIME values.
#pragma once

#include "Bubble/QVBubble.h"

class CQVBubbleSync : public CQVObject
{
public:
    std::string_view GetClassName() const override { return "CQVBubbleSync"; }

    static uint64_t Now();

    // Moves the media time on to the bubble. The first bubble, and one given with `restart`, is due at once.
    void Update(const CQVBubble& bubble, bool restart = false);

    bool IsDue() const;
    uint32_t GetDelayMs() const;        // until it is due, rounded up
    bool IsTooEarly(bool restart);      // due in 5 s or more; `restart` then makes it due at once
    void Resync();                      // makes the last bubble due at once
    void SetOffset(uint64_t mediaTime); // maps that media time onto now
    uint64_t GetMediaTime() const { return m_mediaTime; }

private:
    // Differences wrap, as unsigned numbers do.
    uint64_t m_lastUtcTime = 0;
    uint64_t m_lastTimestamp = 0;
    uint64_t m_offset = 0;    // wall time minus media time
    uint64_t m_mediaTime = 0; // 0 until the first bubble
};
