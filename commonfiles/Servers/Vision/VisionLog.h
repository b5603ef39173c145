// The diagnostic log category of the vision server.
#pragma once

namespace vision
{
inline constexpr const char* kLogCategory = "protocol.v3";
}
