// Who holds a local TCP port, for a message that names the program in the way. The system tells only what this user may see:
// the processes of other users hide their descriptors.
#pragma once

#include "platform/NativeString.h"
#include "platform/Socket.h"

#include <cstdint>
#include <vector>

namespace platform
{

struct PortHolder
{
    uint32_t process = 0;
    NativeString name; // the program's short name, as the system keeps it
};

// The processes that have a TCP socket of any state on this local endpoint, listeners first; empty when none can be seen.
// A socket counts when its address could clash with a bind on the endpoint: the same address, or a wildcard on either side
// (IPv6's included, which may take IPv4 too). Another process's socket with the same port number on another address, or on
// an IPv6 address of its own such as ::1, does not hold the endpoint; the wildcard address asks about every IPv4 one.
std::vector<PortHolder> FindTcpPortHolders(Endpoint local);

} // namespace platform
