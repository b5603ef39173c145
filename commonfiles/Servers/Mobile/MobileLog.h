// The diagnostic log category of the mobile server. A constant, for any thread.
#pragma once

namespace mobile
{
inline constexpr const char* kLogCategory = "protocol.mobile";
}
