// Byte order and single bits. Pure functions and constants, for any thread.
#pragma once

#include <cstdint>

constexpr uint16_t SwapBytes16(uint16_t value)
{
    return __builtin_bswap16(value);
}

constexpr uint32_t SwapBytes32(uint32_t value)
{
    return __builtin_bswap32(value);
}

constexpr uint64_t SwapBytes64(uint64_t value)
{
    return __builtin_bswap64(value);
}

// The bit number is taken modulo 32.
constexpr void SetBit(uint32_t& word, unsigned bit, bool on)
{
    const uint32_t mask = uint32_t{1} << bit % 32;
    word = on ? word | mask : word & ~mask;
}

constexpr bool TestBit(uint32_t word, unsigned bit)
{
    return (word >> bit % 32 & 1) != 0;
}
