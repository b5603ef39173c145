// A version A.B.C.D packed in one word whose bytes, from the highest, are A, B, D, C.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Monitor
{

struct CQVVersion
{
    uint32_t value = 0;

    static constexpr CQVVersion Make(uint8_t a, uint8_t b, uint8_t c, uint8_t d = 0)
    {
        return {uint32_t{a} << 24 | uint32_t{b} << 16 | uint32_t{d} << 8 | c};
    }

    static CQVVersion FromString(std::string_view text); // numbers that are missing are 0
    std::string ToString() const;

    // D never counts.
    constexpr bool IsAtLeast(CQVVersion other) const { return (value & 0xFFFF00FF) >= (other.value & 0xFFFF00FF); }
};

} // namespace Monitor
