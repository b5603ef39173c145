// The DNS reply reader of the two mDNS probes, and each maker's rules over its records.
//
// Names are decoded with "_" between their labels, and compression pointers are not followed: the devices put the parts that
// matter before any pointer, and a loop cannot arise. An entry that the datagram cuts short ends the reading.
#include "Periphs/Discovery/DiscoveryReplies.h"

#include "System/Buffer/ByteIO.h"
#include "System/Text/Text.h"

namespace discovery
{

namespace
{

enum class RecordType : uint16_t
{
    A = 1,
    Ptr = 12,
    Txt = 16
};

struct TDnsRecord
{
    bool question = false;
    uint16_t type = 0;
    uint16_t dnsClass = 0; // whole, with mDNS's cache-flush bit
    uint32_t timeToLive = 0;
    std::string text;        // the TXT strings, or the PTR target
    std::string ipv4Address; // of an A record whose data are four bytes
};

struct TName
{
    std::string text;
    bool complete = false; // false when the range ends inside it
};

class TDnsMessage
{
public:
    static constexpr size_t kMaxEntries = 255;
    static constexpr size_t kHeaderSize = 12;

    // True when the datagram holds a header and at least one whole entry.
    bool Parse(ByteSpan datagram)
    {
        m_records.clear();
        if (datagram.size() < kHeaderSize)
            return false;
        ByteReader header(datagram, std::endian::big);
        header.Skip(4);
        const uint16_t questions = header.U16();
        const size_t total = size_t{questions} + header.U16() + header.U16() + header.U16();
        size_t position = kHeaderSize;
        for (size_t index = 0; index < std::min(total, kMaxEntries); ++index)
            if (!ReadEntry(datagram, position, index < questions))
                break;
        return !m_records.empty();
    }

    const std::vector<TDnsRecord>& GetRecords() const { return m_records; }

    // Never reads outside `range`.
    static TName ReadName(ByteSpan range, size_t& position)
    {
        constexpr uint8_t kPointer = 0xC0;
        TName name;
        while (position < range.size())
        {
            const uint8_t length = range[position++];
            if (length == 0)
            {
                name.complete = true;
                return name;
            }
            if (length >= kPointer)
            {
                name.complete = position < range.size();
                position = std::min(position + 1, range.size());
                return name;
            }
            if (!name.text.empty())
                name.text += '_';
            const size_t taken = std::min<size_t>(length, range.size() - position);
            name.text += AsText(range.subspan(position, taken));
            position += taken;
        }
        return name;
    }

private:
    bool ReadEntry(ByteSpan datagram, size_t& position, bool question)
    {
        constexpr size_t kQuestionFields = 4;
        constexpr size_t kRecordFields = 10;
        TDnsRecord record{.question = question};
        if (!ReadName(datagram, position).complete)
            return false;
        ByteReader fields(datagram.subspan(position), std::endian::big);
        record.type = fields.U16();
        record.dnsClass = fields.U16();
        if (question)
        {
            if (!fields.Ok())
                return false;
            position += kQuestionFields;
            m_records.push_back(record);
            return true;
        }
        record.timeToLive = fields.U32();
        const ByteSpan data = fields.Bytes(fields.U16());
        if (!fields.Ok())
            return false;
        position += kRecordFields + data.size();

        size_t inData = 0;
        if (record.type == static_cast<uint16_t>(RecordType::A) && data.size() == 4)
            record.ipv4Address = ReplyView(data).Address(0);
        else if (record.type == static_cast<uint16_t>(RecordType::Ptr) || record.type == static_cast<uint16_t>(RecordType::Txt))
            record.text = ReadName(data, inData).text;
        m_records.push_back(std::move(record));
        return true;
    }

    std::vector<TDnsRecord> m_records;
};

// The records of the datagram, once it holds the maker's name and parses.
std::optional<std::vector<TDnsRecord>> ReadRecords(const TDatagram& datagram, std::string_view makerBytes)
{
    TDnsMessage message;
    if (!ReplyView(datagram.bytes).Holds(makerBytes) || !message.Parse(datagram.bytes))
        return std::nullopt;
    return message.GetRecords();
}

bool IsA(const TDnsRecord& record, RecordType type)
{
    return !record.question && record.type == static_cast<uint16_t>(type);
}

bool IsLinkLocal(std::string_view address)
{
    return address.starts_with("169.");
}

// "00408c1a2b3c" gives "00-40-8C-1A-2B-3C"; a short value gives what pairs it has.
std::string MacFromText(std::string_view digits)
{
    constexpr size_t kDigits = 12;
    std::string mac;
    for (size_t at = 0; at < std::min(digits.size(), kDigits); at += 2)
        mac += (mac.empty() ? "" : "-") + MakeUpperLatin1(digits.substr(at, 2));
    return mac;
}

} // namespace

std::optional<TPeriph> ReadMdnsAxis(const TDatagram& datagram)
{
    static constexpr std::string_view kMacKey = "macaddress=";
    const auto records = ReadRecords(datagram, "axis");
    if (!records)
        return std::nullopt;
    TPeriph device{.BrandIndex = BrandIndex::Axis, .AdapterAddress = std::string(datagram.adapter)};
    for (const TDnsRecord& record : *records)
    {
        if (IsA(record, RecordType::Ptr))
            device.Model = record.text.substr(0, record.text.find(" - "));
        else if (IsA(record, RecordType::A) && !record.ipv4Address.empty())
            (IsLinkLocal(record.ipv4Address) ? device.LinkLocalAddress : device.IPAddress) = record.ipv4Address;
        else if (const size_t key = record.text.find(kMacKey); IsA(record, RecordType::Txt) && key != std::string::npos)
            device.MacAddress = MacFromText(std::string_view(record.text).substr(key + kMacKey.size()));
    }
    if (device.Model.empty())
        return std::nullopt;
    return device;
}

std::optional<TPeriph> ReadMdnsMobotix(const TDatagram& datagram)
{
    static constexpr std::string_view kFullNameKey = "full_name.mobotix.com=";
    static_assert(kFullNameKey.size() == 22);
    const auto records = ReadRecords(datagram, "mobotix");
    if (!records)
        return std::nullopt;
    TPeriph device{.BrandIndex = BrandIndex::Mobotix, .AdapterAddress = std::string(datagram.adapter)};
    for (const TDnsRecord& record : *records)
    {
        const std::string& address = record.ipv4Address;
        if (IsA(record, RecordType::A) && !address.empty())
        {
            // Of several addresses, the last outside 10.0.0.0/8 wins; such an address stays only when it came first.
            if (IsLinkLocal(address))
                device.LinkLocalAddress = address;
            else if (device.IPAddress.empty() || !address.starts_with("10."))
                device.IPAddress = address;
        }
        else if (const size_t key = record.text.find(kFullNameKey); IsA(record, RecordType::Txt) && key != std::string::npos)
        {
            const std::string_view rest = std::string_view(record.text).substr(key + kFullNameKey.size());
            const size_t end =
                std::ranges::find_if_not(rest, [](char c) { return IsAsciiLetterOrDigit(c) || c == '-'; }) - rest.begin();
            device.Model = rest.substr(0, end);
        }
    }
    return device;
}

} // namespace discovery
