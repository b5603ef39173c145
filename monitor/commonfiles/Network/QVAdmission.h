// What the monitor's listener lets in: how many connections it keeps, in all and from one address, and how long a request
// header may take to come whole. A full listener makes room for a newcomer by ending its oldest connection that has not yet
// sent a whole request, so that a few addresses that reconnect as fast as they are closed cannot keep everyone out. The server's
// listeners follow the same rule with their own copy; the two programs share only platform/.
//
// The listener owns one and asks it on its accept thread only, so it has no lock.
#pragma once

#include "monitor/commonfiles/System/QVLog.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace Monitor
{

struct TAdmissionLimits
{
    static constexpr size_t kDefaultConnections = 64; // leaves the watchdogs the descriptors that they need
    static constexpr size_t kDefaultPerAddress = 32;

    size_t connections = kDefaultConnections;
    size_t perAddress = kDefaultPerAddress;
};

class CQVAdmission
{
public:
    // A request header that is not whole this long after its first byte (or after the connection, for the first one) ends
    // the connection.
    static constexpr int64_t kRequestDeadlineMs = 10'000;

    void SetLimits(TAdmissionLimits limits) { m_limits = limits; }
    const TAdmissionLimits& GetLimits() const { return m_limits; }

    enum class Verdict
    {
        Admit,
        Displace, // admit, once the oldest connection that has not sent a whole request has made room
        Refuse
    };

    // What becomes of one more connection from `address` beside the `open` ones, `fromAddress` of which come from it;
    // `displaceable` of the open ones have not sent a whole request yet. A refusal, and a listener that makes room, are logged
    // once an episode: the first of a run, until a connection is let in without either.
    [[nodiscard]] Verdict Judge(const std::string& address, size_t open, size_t fromAddress, size_t displaceable);

private:
    TAdmissionLimits m_limits;
    bool m_refusingAll = false;
    bool m_displacing = false;
    std::set<std::string> m_refusedAddresses;
};

} // namespace Monitor
