// What the monitor's listener lets in: how many connections it keeps, in all and from one address, and how long a request
// may take to come whole. Who gives way on a full listener, or at the cap of one address, is judged by the rule of
// platform/Admission.h, from the same seats as the server's listeners: a connection that has sent a whole request counts as one
// that has logged in there. The interface has no password, so such a connection proves nothing that should hold a place: on a
// full listener it may give way, by the quietness of its answer, as any other, so that clients that ask and then read nothing
// (or a byte now and then) cannot keep out a client that takes its time. This class gives the rule the monitor's caps and says
// its episodes in the monitor's log.
//
// The listener owns one and asks it on its accept thread only, so it has no lock.
#pragma once

#include "platform/Admission.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace Monitor
{

struct TAdmissionLimits
{
    static constexpr size_t kDefaultConnections = 64; // leaves the watchdogs the descriptors that they need
    static constexpr size_t kDefaultPerAddress = 32;

    size_t connections = kDefaultConnections;
    size_t perAddress = kDefaultPerAddress; // of them that have sent no whole request yet
};

class CQVAdmission
{
public:
    // A request that is not whole this long after its first byte (or after the connection, for the first one) ends the
    // connection.
    static constexpr int64_t kRequestDeadlineMs = 10'000;

    using Verdict = platform::AdmissionRule::Verdict;
    using TSeat = platform::AdmissionRule::Seat;
    using TJudgement = platform::AdmissionRule::Judgement;

    void SetLimits(TAdmissionLimits limits);
    const TAdmissionLimits& GetLimits() const { return m_limits; }

    // What becomes of one more connection from `address` beside the open ones, `seats`, where a proven seat is one that has
    // sent a whole request. A refusal, and a listener that makes room, are logged once an episode: the first of a run, until
    // a connection is let in without either.
    [[nodiscard]] TJudgement Judge(const std::string& address, std::span<const TSeat> seats, int64_t nowMs);

    // A connection of `group` was ended for sending no whole request in time.
    void Penalise(std::string_view group, int64_t nowMs) { m_rule.Penalise(group, nowMs); }

private:
    static platform::AdmissionRule MakeRule(const TAdmissionLimits& limits);

    TAdmissionLimits m_limits;
    platform::AdmissionRule m_rule = MakeRule(m_limits);
};

} // namespace Monitor
