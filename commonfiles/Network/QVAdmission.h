// What a listener lets in before a peer has proven who it is: how many connections it keeps, in all and from one address, and
// how long and how much a connection may send before its login (or, for HTTP and RTSP, before a request header is whole).
// A peer that could otherwise hold a connection open with a byte now and then, or fill memory with half a message, is let go.
// Who gives way on a full listener, or at the cap of one address, is the rule of platform/Admission.h, which the monitor's
// listener follows too; this class gives it the server's caps from Setup.ini and says its episodes in the server's log.
//
// Where sessions may go quiet for a long time after their login (mobile, vision), the listener ends one that has had no
// traffic for its idle limit, and one that has been idle for kIdleYieldMs may already give way.
//
// A refused password proves nothing either: it marks its address as a refusal on a full listener does, so that a flood that logs
// in and fails, from however many addresses, makes room from its own connections (CQVRefusedLogins), while a client that
// mistyped a few times weighs no more than once.
//
// The listener (CQVSocket::GuardAdmission) owns one and asks it on its accept thread only, so it has no lock. The deadline of
// each session is kept by the session (CQVSocket::RequireAdmission) and swept from that same thread.
#pragma once

#include "platform/Admission.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TAdmissionLimits
{
    static constexpr size_t kDefaultConnections = 256;
    static constexpr size_t kDefaultPerAddress = 32;

    size_t connections = kDefaultConnections; // open at once on one listener
    size_t perAddress = kDefaultPerAddress;   // of them from one peer address that have not logged in

    // [Network] MaxConnections and MaxConnectionsPerAddress of Setup.ini; a missing or unreadable value keeps the default.
    static TAdmissionLimits FromSetup();
};

using platform::AddressGroup;
using platform::PeerProof;

struct TAdmissionPolicy
{
    PeerProof proof = PeerProof::Login;
    // A logged-in session with no traffic either way for this long is ended; 0 for never.
    uint32_t idleLimitMs = 0;
};

class CQVAdmission
{
public:
    // A connection whose login (or request header) is not whole by then is closed.
    static constexpr uint32_t kLoginDeadlineMs = 10000;
    // The largest message that a peer may send before its login: a login needs a few hundred bytes.
    static constexpr size_t kMaxPreLoginMessage = 8 * 1024;
    // The largest request header of HTTP, which authenticates each request: room for long cookies and URLs.
    static constexpr size_t kMaxRequestHeader = 64 * 1024;
    // How long a logged-in mobile or vision session may stay without traffic; a client that polls asks far more often.
    static constexpr uint32_t kIdleSessionLimitMs = 120'000;
    // A logged-in session of a listener with an idle limit that has been idle this long gives way to a newcomer if need be.
    static constexpr uint32_t kIdleYieldMs = 30'000;

    CQVAdmission(std::string_view logCategory, TAdmissionLimits limits, TAdmissionPolicy policy = {});

    const TAdmissionLimits& GetLimits() const { return m_limits; }
    const TAdmissionPolicy& GetPolicy() const { return m_policy; }
    const std::string& GetLogCategory() const { return m_logCategory; }

    using Verdict = platform::AdmissionRule::Verdict;
    using TSeat = platform::AdmissionRule::Seat;
    using TJudgement = platform::AdmissionRule::Judgement;

    // What becomes of one more connection from `address` beside the open ones, `seats`, where a proven seat is a session that
    // has logged in. A refusal, and a listener that makes room, are logged once an episode: the first of a run, until a
    // connection is let in without either.
    [[nodiscard]] TJudgement Judge(const std::string& address, std::span<const TSeat> seats, int64_t nowMs);

    // A connection of `group` was ended for proving nothing.
    void Penalise(std::string_view group, int64_t nowMs) { m_rule.Penalise(group, nowMs); }
    // A login of `group` was refused.
    void MarkRefused(std::string_view group, int64_t nowMs) { m_rule.MarkRefused(group, nowMs); }

private:
    void Say(const TJudgement& judgement, const std::string& group, std::span<const TSeat> seats) const;

    std::string m_logCategory;
    TAdmissionLimits m_limits;
    TAdmissionPolicy m_policy;
    platform::AdmissionRule m_rule;
};

// The logins that the sessions of one listener saw refused, noted on the sessions' own threads and weighed on the listener's
// accept thread. A session may outlive its listener, so the two share it. Its lock is a leaf.
class CQVRefusedLogins
{
public:
    // Beyond this many waiting, the addresses that they name weigh as much as can matter already.
    static constexpr size_t kMostWaiting = 4096;

    void Note(std::string_view group);
    std::vector<std::string> Take();

private:
    std::mutex m_mutex;
    std::vector<std::string> m_groups;
};
