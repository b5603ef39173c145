#include "Periphs/PTZ/PTZReply.h"

#include "System/Thread/QVThread.h"

#include <mutex>
#include <optional>

struct PTZReply::State
{
    std::mutex mutex;
    std::optional<TPTZOutcome> outcome;
    WakeSource settled;

    void Settle(TPTZOutcome given)
    {
        {
            const std::lock_guard lock(mutex);
            if (outcome)
                return;
            outcome = std::move(given);
        }
        settled.Notify();
    }

    std::optional<TPTZOutcome> Read()
    {
        const std::lock_guard lock(mutex);
        return outcome;
    }
};

PTZReply& PTZReply::operator=(PTZReply&& other) noexcept
{
    if (this != &other)
    {
        if (m_state)
            m_state->Settle({});
        m_state = std::move(other.m_state);
    }
    return *this;
}

PTZReply::~PTZReply()
{
    if (m_state)
        m_state->Settle({});
}

void PTZReply::Settle(bool carriedOut, std::string_view reason)
{
    if (m_state)
        m_state->Settle({carriedOut ? PTZVerdict::Done : PTZVerdict::Refused, carriedOut ? std::string() : std::string(reason)});
}

PTZAwaitedReply::PTZAwaitedReply() : m_state(std::make_shared<PTZReply::State>()) {}

PTZAwaitedReply::~PTZAwaitedReply() = default;

PTZReply PTZAwaitedReply::TakeReply()
{
    return PTZReply(m_state);
}

TPTZOutcome PTZAwaitedReply::Wait(uint32_t milliseconds) const
{
    std::optional<TPTZOutcome> outcome;
    (void)CQVThread::WaitUntil(
        m_state->settled, [&] { return (outcome = m_state->Read()).has_value(); }, milliseconds);
    return outcome.value_or(TPTZOutcome{});
}
