// What a listener lets in before a peer has proven who it is: how many connections it keeps, in all and from one address, and
// how long and how much a connection may send before its login (or, for HTTP and RTSP, before a request header is whole).
// A peer that could otherwise hold a connection open with a byte now and then, or fill memory with half a message, is let go.
//
// A full listener makes room for a newcomer by ending a connection of the address that holds the most (as an address group:
// one IPv4 address, or one /64 of IPv6), never the only connection of an address that holds no other. An address also weighs
// what it has lately had ended for proving nothing (refused, displaced, or out of time), a weight that halves every
// kPenaltyHalfLifeMs: so a flood makes room for itself from its own connections, however many addresses it comes from,
// while a client that takes its time to log in, or waits its turn in the password delay, keeps its place.
//
// Where peers have no password (tills, notification senders) what they deliver is all they prove: they have no deadline
// before their first message and no cap of one address, and the peer that gives way is the one of the heaviest address that
// has delivered nothing for the longest; when every address is alone, the one of them all. Where sessions may go quiet for a
// long time after their login (mobile, vision), the listener ends one that has had no traffic for its idle limit, and one that
// has been idle for kIdleYieldMs may already give way.
//
// The listener (CQVSocket::GuardAdmission) owns one and asks it on its accept thread only, so it has no lock. The deadline of
// each session is kept by the session (CQVSocket::RequireAdmission) and swept from that same thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>

struct TAdmissionLimits
{
    static constexpr size_t kDefaultConnections = 256;
    static constexpr size_t kDefaultPerAddress = 32;

    size_t connections = kDefaultConnections; // open at once on one listener
    size_t perAddress = kDefaultPerAddress;   // of them from one peer address that have not logged in

    // [Network] MaxConnections and MaxConnectionsPerAddress of Setup.ini; a missing or unreadable value keeps the default.
    static TAdmissionLimits FromSetup();
};

// How a listener's peers prove themselves.
enum class PeerProof
{
    Login,  // with a login, or a whole request header, within kLoginDeadlineMs
    Message // with whole messages, whenever they come: their peers have no password
};

struct TAdmissionPolicy
{
    PeerProof proof = PeerProof::Login;
    // A logged-in session with no traffic either way for this long is ended; 0 for never.
    uint32_t idleLimitMs = 0;
};

// The group of addresses that counts as one peer: an IPv4 address as it is, an IPv6 address by its first 64 bits (the network
// that one site or one subscriber gets), so that the addresses of one network cannot pass for many peers.
std::string AddressGroup(std::string_view address);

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
    // What an address has had ended for proving nothing weighs half as much after this.
    static constexpr int64_t kPenaltyHalfLifeMs = 10'000;

    CQVAdmission(std::string_view logCategory, TAdmissionLimits limits, TAdmissionPolicy policy = {});

    const TAdmissionLimits& GetLimits() const { return m_limits; }
    const TAdmissionPolicy& GetPolicy() const { return m_policy; }
    const std::string& GetLogCategory() const { return m_logCategory; }

    enum class Verdict
    {
        Admit,
        Displace, // admit, once the chosen connection has made room
        Refuse
    };

    // An open connection that may give way: one that has not logged in, or, as the policy says, one that may yield anyway.
    struct TOccupant
    {
        std::string_view group;
        int64_t quietSinceMs = 0;    // its last sign of life, on the platform's ticks
        bool waitingForTurn = false; // its login has come and waits for its answer
    };

    struct TJudgement
    {
        Verdict verdict = Verdict::Admit;
        size_t victim = 0; // for Displace, the index in the occupants
    };

    // What becomes of one more connection from `address` beside the `open` ones, `unprovenFromGroup` of which come from its
    // group and have not logged in, and of which `occupants` may give way. A refusal, and a listener that makes room, are
    // logged once an episode: the first of a run, until a connection is let in without either.
    [[nodiscard]] TJudgement Judge(const std::string& address, size_t open, size_t unprovenFromGroup,
                                   std::span<const TOccupant> occupants, int64_t nowMs);

    // A connection of `group` was ended for proving nothing.
    void Penalise(std::string_view group, int64_t nowMs);
    double GetPenalty(std::string_view group, int64_t nowMs) const;

private:
    std::string m_logCategory;
    TAdmissionLimits m_limits;
    TAdmissionPolicy m_policy;
    bool m_refusingAll = false;
    bool m_displacing = false;
    std::set<std::string> m_refusedAddresses;

    struct TPenalty
    {
        double weight = 0;
        int64_t atMs = 0;
    };
    std::map<std::string, TPenalty, std::less<>> m_penalties;
};
