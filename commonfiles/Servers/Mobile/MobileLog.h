// The diagnostic log category of the mobile server.
#pragma once

namespace mobile
{
inline constexpr const char* kLogCategory = "protocol.mobile";
}
