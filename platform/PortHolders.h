// Who holds a local TCP port, for a message that names the program in the way. The system tells only what this user may see:
// the processes of other users hide their descriptors.
#pragma once

#include "platform/NativeString.h"

#include <cstdint>
#include <vector>

namespace platform
{

struct PortHolder
{
    uint32_t process = 0;
    NativeString name; // the program's short name, as the system keeps it
};

// The processes that have a TCP socket of any state on this local port, listeners first; empty when none can be seen.
std::vector<PortHolder> FindTcpPortHolders(uint16_t port);

} // namespace platform
