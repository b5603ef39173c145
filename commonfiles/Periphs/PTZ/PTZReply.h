// What became of one PTZ request that somebody waits for. The one who asks keeps a PTZAwaitedReply and hands the PTZReply to the
// driver with the request; the driver settles it once, on its own thread, when the camera has answered. A reply that the driver
// drops unsettled (a queue that let it go for later requests, a manager that was stopped, a driver that cannot tell) settles
// itself as Unknown, so nobody waits for longer than a request takes.
//
// Both ends may live on any thread and be destroyed in either order. The state's lock is a leaf.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

enum class PTZVerdict
{
    Unknown, // no answer in time, or nobody to give one
    Done,
    Refused
};

struct TPTZOutcome
{
    PTZVerdict verdict = PTZVerdict::Unknown;
    std::string reason; // for a refusal, in the words of the logs
};

class PTZReply
{
public:
    PTZReply() = default; // answers nobody
    PTZReply(PTZReply&&) noexcept = default;
    PTZReply& operator=(PTZReply&& other) noexcept;
    ~PTZReply();

    bool IsAwaited() const { return m_state != nullptr; }
    void Settle(bool carriedOut, std::string_view reason = {}); // the first call counts

private:
    struct State;
    friend class PTZAwaitedReply;
    explicit PTZReply(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    std::shared_ptr<State> m_state;
};

class PTZAwaitedReply
{
public:
    PTZAwaitedReply();
    ~PTZAwaitedReply();

    PTZReply TakeReply(); // once
    // Sleeps until the driver has settled, for at most that long; a stop of the calling thread ends it too, as Unknown.
    TPTZOutcome Wait(uint32_t milliseconds) const;

private:
    std::shared_ptr<PTZReply::State> m_state;
};
