#include "Network/QVIPAddress.h"

#include "System/Buffer/ByteIO.h"
#include "System/Random.h"
#include "System/Text/Text.h"
#include "platform/Socket.h"

#include <charconv>

namespace
{

constexpr size_t kPingPayloadSize = 32;

} // namespace

void CQVIPAddress::Set(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    const std::array bytes{a, b, c, d};
    m_value = LoadInteger<uint32_t>(bytes.data(), std::endian::big);
}

std::array<uint8_t, 4> CQVIPAddress::Get() const
{
    std::array<uint8_t, 4> bytes;
    StoreInteger<uint32_t>(bytes.data(), m_value, std::endian::big);
    return bytes;
}

void CQVIPAddress::Parse(std::string_view text)
{
    Clear();
    std::array<uint8_t, 4> bytes{};
    for (uint8_t& byte : bytes)
    {
        if (&byte != &bytes.front())
        {
            if (!text.starts_with('.'))
                return;
            text.remove_prefix(1);
        }
        text = TrimLeft(text);
        // A number above 255 does not fit the byte and fails here, as does a missing one; text
        // after the fourth number is ignored.
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), byte);
        if (error != std::errc{})
            return;
        text.remove_prefix(static_cast<size_t>(end - text.data()));
    }
    Set(bytes[0], bytes[1], bytes[2], bytes[3]);
}

std::string CQVIPAddress::ToString() const
{
    return platform::FormatAddress(m_value);
}

platform::PingResult CQVIPAddress::Ping(uint32_t timeoutMs) const
{
    return platform::Ping(m_value, RandomString(kPingPayloadSize), timeoutMs);
}

void CQVListIPAddress::Remove(const CQVIPAddress& address)
{
    if (const int index = Find(address); index >= 0)
        m_addresses.erase(m_addresses.begin() + index);
}

CQVIPAddress CQVListIPAddress::GetAt(int index) const
{
    return index >= 0 && index < GetCount() ? m_addresses[static_cast<size_t>(index)] : CQVIPAddress();
}

int CQVListIPAddress::Find(const CQVIPAddress& address) const
{
    const auto found = std::ranges::find(m_addresses, address);
    return found == end() ? -1 : static_cast<int>(found - begin());
}

CQVIPAddress GetDefaultMask(const CQVIPAddress& address)
{
    const uint8_t first = address.Get()[0];
    if (first < 128)
        return {255, 0, 0, 0};
    if (first < 192)
        return {255, 255, 0, 0};
    return first < 224 ? CQVIPAddress(255, 255, 255, 0) : CQVIPAddress();
}

CQVIPAddress GetFirstHostAddress(const CQVIPAddress& address, const CQVIPAddress& mask)
{
    return CQVIPAddress((address.ToUInt32() & mask.ToUInt32()) + 1);
}
