// The one check of every login path that the password rule slows: logins whose clients close before their answers leave the
// queue, though they still count.
#pragma once

#include "Network/QVLoginThrottle.h"
#include "Network/QVSocket.h"
#include "platform/Clock.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace test
{

// The sessions of a listener whose login waits its turn.
inline size_t CountWaitingLogins(const CQVSocket& listener)
{
    const auto lock = listener.GetClients().Lock();
    return static_cast<size_t>(
        std::ranges::count_if(listener.GetClients(), [](const auto& session) { return session->IsWaitingForLoginTurn(); }));
}

// Four wrong logins from 127.0.0.1, past the free ones, wait their turns (1, 3, 7 and 15 s away) and their clients close. A right
// password from that address is then answered at the pace that their failures set, 16 s, and not after their turns, which
// would make it 31 s. `sendWrong()` and `sendRight()` each connect and send a login, and give the client; `isAccepted(client)`
// waits for the reply and tells whether it let the client in. Under a frozen clock.
template <class SendWrong, class SendRight, class IsAccepted>
void ExpectClosedLoginsToGiveTheirTurnsBack(const CQVSocket& listener, std::string_view protocol, platform::TestClock& clock,
                                            SendWrong sendWrong, SendRight sendRight, IsAccepted isAccepted)
{
    constexpr uint32_t kClosed = 4;
    constexpr uint32_t kPaceMs = CQVLoginThrottle::kFirstDelayMs << kClosed;
    LoginThrottle().Clear();
    for (uint32_t i = 0; i < CQVLoginThrottle::kFreeFailures; ++i)
        ASSERT_EQ(LoginThrottle().Record(protocol, "127.0.0.1", "guess" + std::to_string(i), false), 0u);
    {
        std::vector<decltype(sendWrong())> closed;
        for (size_t i = 1; i <= kClosed; ++i)
        {
            closed.push_back(sendWrong());
            ASSERT_TRUE(WaitUntil([&] { return CountWaitingLogins(listener) == i; })) << protocol << " login " << i;
        }
    }
    // A closed session may leave the listener's list before its thread has given its turn back.
    ASSERT_TRUE(WaitUntil([&] { return CountWaitingLogins(listener) == 0 && LoginThrottle().CountPending("127.0.0.1") == 0; }))
        << protocol << ": closed clients still wait";

    auto right = sendRight();
    ASSERT_TRUE(WaitUntil([&] { return CountWaitingLogins(listener) == 1; })) << protocol;
    clock.Advance(std::chrono::milliseconds(kPaceMs));
    EXPECT_TRUE(isAccepted(right)) << protocol;
    EXPECT_EQ(LoginThrottle().Record(protocol, "127.0.0.1", "other", false), kPaceMs)
        << protocol << ": the closed logins still count";
    LoginThrottle().Clear();
}

} // namespace test
