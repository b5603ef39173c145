// For passwords and digests: the time that the comparison takes does not tell where two secrets differ.
// A pure function, for any thread.
#pragma once

#include <string_view>

[[nodiscard]] bool EqualsInConstantTime(std::string_view first, std::string_view second);
