// One IPv4 address, and a list of them. Plain values without a lock. 0.0.0.0 stands for "not set".
// No thread of their own: whoever holds one keeps it to one thread at a time.
#pragma once

#include "platform/Adapters.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CQVIPAddress
{
public:
    CQVIPAddress() = default;
    CQVIPAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d) { Set(a, b, c, d); }
    explicit CQVIPAddress(uint32_t value) : m_value(value) {}
    explicit CQVIPAddress(std::string_view text) { Parse(text); }

    void Set(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
    std::array<uint8_t, 4> Get() const;

    // Four numbers from 0 to 255 at the start of the text; anything else gives 0.0.0.0.
    void Parse(std::string_view text);
    std::string ToString() const;
    uint32_t ToUInt32() const { return m_value; }

    bool IsEmpty() const { return m_value == 0; }
    void Clear() { m_value = 0; }
    void Copy(const CQVIPAddress& other) { *this = other; }
    void Increment() { ++m_value; }

    bool IsEqual(const CQVIPAddress& other) const { return *this == other; }
    int32_t Compare(const CQVIPAddress& other) const { return static_cast<int32_t>(other.m_value - m_value); }
    auto operator<=>(const CQVIPAddress&) const = default;

    // Not a yes or no: an address that could not be asked must not be taken for a free one.
    platform::PingResult Ping(uint32_t timeoutMs) const;

private:
    uint32_t m_value = 0;
};

class CQVListIPAddress
{
public:
    void Add(const CQVIPAddress& address) { m_addresses.push_back(address); }
    void Remove(const CQVIPAddress& address); // the first equal entry
    void Clear() { m_addresses.clear(); }

    int GetCount() const { return static_cast<int>(m_addresses.size()); }
    CQVIPAddress GetAt(int index) const;         // 0.0.0.0 outside the list
    int Find(const CQVIPAddress& address) const; // -1 when absent

    auto begin() const { return m_addresses.begin(); }
    auto end() const { return m_addresses.end(); }

private:
    std::vector<CQVIPAddress> m_addresses;
};

// The mask of the address's class; 0.0.0.0 from 224.0.0.0 on.
CQVIPAddress GetDefaultMask(const CQVIPAddress& address);
CQVIPAddress GetFirstHostAddress(const CQVIPAddress& address, const CQVIPAddress& mask);
