// The diagnostic log category of the vision server. A constant, for any thread.
#pragma once

namespace vision
{
inline constexpr const char* kLogCategory = "protocol.v3";
}
