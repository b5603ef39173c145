/*
 * Groups late sleeps into hold-ups and hands each one out a single time. Note joins a sleep to a
 * hold-up or files a new one in time order, and the caller asks Settle again at the time that
 * SettlesAt gives. Say marks a hold-up as told, after which sleeps may still join it unheard.
 */
#include "System/Thread/PauseTally.h"

#include <algorithm>

PauseTally::TSaid PauseTally::Say(TPause& pause)
{
    pause.said = true;
    return {pause.firstWoke - pause.firstDue, pause.longest, pause.threads};
}

void PauseTally::Join(TPause& pause, TimePoint due, TimePoint woke, std::string_view name)
{
    if (due < pause.firstDue)
    {
        pause.firstDue = due;
        pause.longest = name;
    }
    // A later wake does not lengthen the hold-up: due 0, woke 5000 ms, joined by due 200, woke
    // 5100, is still 5000 long.
    pause.firstWoke = std::min(pause.firstWoke, woke);
    pause.lastJoined = std::max(pause.lastJoined, woke);
    ++pause.threads;
}

std::optional<PauseTally::TSaid> PauseTally::Note(TimePoint due, TimePoint woke, std::string_view name)
{
    if (!IsLate(due, woke))
        return std::nullopt;
    // The earliest hold-up that had not ended yet when this sleep was due held it, unless the sleep ended before it began.
    const auto holder = std::ranges::find_if(m_pauses, [&](const TPause& pause) { return due <= pause.firstWoke; });
    if (holder != m_pauses.end() && woke >= holder->firstDue)
    {
        Join(*holder, due, woke, name);
        return std::nullopt;
    }

    ++m_count;
    TPause fresh{due, woke, woke, std::string(name), 1, false};
    std::optional<TSaid> said;
    if (holder == m_pauses.end())
    {
        // Said before the new one takes its place at the back, since Settle and Flush look only
        // there.
        if (!m_pauses.empty() && !m_pauses.back().said)
            said = Say(m_pauses.back());
        m_pauses.push_back(std::move(fresh));
    }
    else
        said = Say(*m_pauses.insert(holder, std::move(fresh))); // its thread told long after it ended: nobody else will
    // This may drop the one just inserted at the front, which does no harm: `said` is a copy.
    if (m_pauses.size() > kKept)
        m_pauses.pop_front();
    return said;
}

std::optional<PauseTally::TimePoint> PauseTally::SettlesAt() const
{
    if (m_pauses.empty() || m_pauses.back().said)
        return std::nullopt;
    const TPause& pause = m_pauses.back();
    // First wake at 5000 ms, last at 5100: it settles at 5350. Further joins push that back, but
    // not past 7000.
    return std::min(pause.lastJoined + kQuiet, pause.firstWoke + kLongestSettle);
}

std::optional<PauseTally::TSaid> PauseTally::Settle(TimePoint now)
{
    const std::optional<TimePoint> settles = SettlesAt();
    if (!settles || now < *settles)
        return std::nullopt;
    return Say(m_pauses.back());
}

std::optional<PauseTally::TSaid> PauseTally::Flush()
{
    if (!SettlesAt())
        return std::nullopt;
    return Say(m_pauses.back());
}
