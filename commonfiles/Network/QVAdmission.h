// What a listener lets in before a peer has proven who it is: how many connections it keeps, in all and from one address, and
// how long and how much a connection may send before its login (or, for HTTP and RTSP, before a request header is whole).
// A peer that could otherwise hold a connection open with a byte now and then, or fill memory with half a message, is let go,
// and a full listener makes room for a newcomer by ending its oldest connection that has proven nothing, so that a few
// addresses that reconnect as fast as they are closed cannot keep the operators out.
//
// The listener (CQVSocket::GuardAdmission) owns one and asks it on its accept thread only, so it has no lock. The deadline of
// each session is kept by the session (CQVSocket::RequireAdmission) and swept from that same thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

struct TAdmissionLimits
{
    static constexpr size_t kDefaultConnections = 256;
    static constexpr size_t kDefaultPerAddress = 32;

    size_t connections = kDefaultConnections; // open at once on one listener
    size_t perAddress = kDefaultPerAddress;   // of them from one peer address

    // [Network] MaxConnections and MaxConnectionsPerAddress of Setup.ini; a missing or unreadable value keeps the default.
    static TAdmissionLimits FromSetup();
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

    CQVAdmission(std::string_view logCategory, TAdmissionLimits limits);

    const TAdmissionLimits& GetLimits() const { return m_limits; }
    const std::string& GetLogCategory() const { return m_logCategory; }

    enum class Verdict
    {
        Admit,
        Displace, // admit, once the oldest connection that has not logged in has made room
        Refuse
    };

    // What becomes of one more connection from `address` beside the `open` ones, `fromAddress` of which come from it and have
    // not logged in; `displaceable` of the open ones have not logged in. A refusal, and a listener that makes room, are
    // logged once an episode: the first of a run, until a connection is let in without either.
    [[nodiscard]] Verdict Judge(const std::string& address, size_t open, size_t fromAddress, size_t displaceable);

private:
    std::string m_logCategory;
    TAdmissionLimits m_limits;
    bool m_refusingAll = false;
    bool m_displacing = false;
    std::set<std::string> m_refusedAddresses;
};
