// The 128-bit identifier of objects, bubbles, devices and streams. A plain value: ordered, hashable, without a lock.
// As text it is "high-low" in decimal; in records it is 16 bytes, high then low, each little-endian. It has no thread of its own.
#pragma once

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

struct CQVGUID
{
    static constexpr size_t kStoredSize = 16;

    uint64_t high = 0;
    uint64_t low = 0;

    constexpr auto operator<=>(const CQVGUID&) const = default;

    constexpr bool IsNull() const { return high == 0 && low == 0; }
    constexpr void Clear() { *this = {}; }
    constexpr void SetWords(uint64_t highWord, uint64_t lowWord) { *this = {highWord, lowWord}; }
    void SetFromTime();

    constexpr void Increment()
    {
        if (++low == 0)
            ++high;
    }

    constexpr uint32_t Hash() const
    {
        const uint64_t folded = high ^ low;
        return static_cast<uint32_t>(folded ^ (folded >> 32));
    }

    std::string ToString() const;
    void FromString(std::string_view text);      // a text without '-' leaves the value as it is
    static CQVGUID Parse(std::string_view text); // a text without '-' gives the null GUID
};

template <>
struct std::hash<CQVGUID>
{
    size_t operator()(const CQVGUID& guid) const noexcept { return guid.Hash(); }
};
