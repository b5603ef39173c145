/*
 * Gathers drops into episodes and logs the start and the end of each. Note opens an episode, and
 * Note, EndIfQuiet or End closes it. The state changes under the mutex, while the lines are
 * written after it is released.
 */
#include "System/QVBadInput.h"

#include "System/Log.h"
#include "platform/Clock.h"

#include <utility>

namespace
{

constexpr std::string_view kLogCategory = "stream";

} // namespace

void CQVBadInput::SetLabel(std::function<std::string()> label)
{
    const std::lock_guard lock(m_mutex);
    m_label = std::move(label);
}

std::string CQVBadInput::GetLabel() const
{
    std::function<std::string()> label;
    {
        const std::lock_guard lock(m_mutex);
        // Copied so that the callback runs without the lock; one that came back into this object
        // would otherwise deadlock.
        label = m_label;
    }
    return label ? label() : std::string("?");
}

void CQVBadInput::Note(std::string_view kind, size_t count)
{
    const uint32_t now = platform::Tick32();
    TEpisode ended;
    bool first = false;
    {
        const std::lock_guard lock(m_mutex);
        // Unsigned subtraction survives the wrap of the tick: from 0xFFFFFF00 to 0x100 is 512 ms.
        // An old episode is closed here first, so this drop opens a new one even if Step was not
        // called in between.
        if (m_open && now - m_lastTick >= kQuietMs)
            ended = Close();
        first = !m_open;
        if (first)
        {
            m_firstTick = now;
            m_open = true;
        }
        m_lastTick = now;
        m_dropped.Note(kind, count);
    }
    WriteEnd(ended);
    if (first)
        QV_ERROR(kLogCategory,
                 "stream %s : bad input from the camera, dropped : %.*s (the next drops are counted until %u s pass without one)",
                 GetLabel().c_str(), QV_TEXT(kind), kQuietMs / 1000);
}

void CQVBadInput::EndIfQuiet()
{
    TEpisode ended;
    {
        const std::lock_guard lock(m_mutex);
        // Step looked without the lock. If another thread has closed the episode since, Close
        // returns an empty one and nothing is written.
        if (platform::Tick32() - m_lastTick >= kQuietMs)
            ended = Close();
    }
    WriteEnd(ended);
}

void CQVBadInput::End()
{
    TEpisode ended;
    {
        const std::lock_guard lock(m_mutex);
        ended = Close();
    }
    WriteEnd(ended);
}

CQVBadInput::TEpisode CQVBadInput::Close()
{
    if (!m_open)
        return {};
    m_open = false;
    // The length runs to the last drop and leaves out the quiet time after it.
    return {std::exchange(m_dropped, {}), m_lastTick - m_firstTick};
}

void CQVBadInput::WriteEnd(const TEpisode& episode) const
{
    if (episode.dropped.IsEmpty())
        return;
    QV_ERROR(kLogCategory, "stream %s : end of bad input from the camera, %zu dropped in %u s : %s", GetLabel().c_str(),
             episode.dropped.GetCount(), episode.lengthMs / 1000, episode.dropped.List("'").c_str());
}
