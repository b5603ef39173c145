/*
 * Draws all its numbers and texts from OpenSSL through RandomBytes, which throws rather than
 * return a buffer it could not fill.
 */
#include "System/Random.h"

#include "System/Text/Format.h"

#include <openssl/rand.h>

#include <array>
#include <bit>
#include <stdexcept>

void RandomBytes(std::span<uint8_t> bytes)
{
    // Going on with predictable bytes would silently weaken every login, so this is as fatal as running out of memory.
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1)
        throw std::runtime_error("no source of random bytes");
}

uint32_t Random32()
{
    std::array<uint8_t, sizeof(uint32_t)> bytes;
    RandomBytes(bytes);
    return std::bit_cast<uint32_t>(bytes);
}

uint32_t RandomRange(uint32_t min, uint32_t max)
{
    // The full range, 0 to UINT32_MAX, wraps the width to 0, and the remainder would then divide
    // by zero. For 1 to 6 the width is 6.
    const uint32_t width = max - min + 1;
    return width == 0 ? Random32() : min + Random32() % width;
}

std::string RandomString(size_t length)
{
    constexpr std::string_view kAlphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890";
    std::string text(length, ' ');
    for (char& c : text)
        c = kAlphabet[RandomRange(0, kAlphabet.size() - 1)];
    return text;
}

std::string NewGuidText()
{
    // Clears the four version bits and sets them to 4, so the third group starts with 4.
    const uint32_t versionWords = (Random32() & 0xFFFF0FFF) | 0x00004000;
    // Sets the top two bits to 10, so the fourth group starts with 8, 9, a or b.
    const uint32_t variantWords = (Random32() & 0x3FFFFFFF) | 0x80000000;
    return Format("%08x-%04x-%04x-%04x-%04x%08x", Random32(), versionWords >> 16, versionWords & 0xFFFF, variantWords >> 16,
                  variantWords & 0xFFFF, Random32());
}
