// What the monitor's listener lets in: how many connections it keeps, in all and from one address, and how long a request
// header may take to come whole. The server's listeners follow the same rule with their own copy; the two programs share only
// platform/.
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

    // Whether one more connection from `address` may join the `open` ones, `fromAddress` of which come from it. A refusal is
    // logged once an episode: the first of a run of refusals, until a connection is let in again.
    [[nodiscard]] bool Admits(const std::string& address, size_t open, size_t fromAddress);

private:
    TAdmissionLimits m_limits;
    bool m_refusingAll = false;
    std::set<std::string> m_refusedAddresses;
};

} // namespace Monitor
