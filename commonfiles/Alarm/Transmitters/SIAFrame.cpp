#include "Alarm/Transmitters/SIAFrame.h"

#include "System/Text/DateText.h"
#include "System/Text/Format.h"

namespace
{

constexpr uint16_t kReflectedPolynomial = 0xA001;
constexpr size_t kMaxLength = 0xFFF;

std::string AccountField(const SIAHeader& header, std::string_view ending)
{
    return header.account.empty() ? "" : "#" + std::string(header.account) + std::string(ending);
}

std::optional<std::string> Enframe(const SIAHeader& header, const char* id, const std::string& data)
{
    const std::string message = Format("\"%s\"%04dL0", id, header.sequence) + AccountField(header, "") + "[" + data + "]_" +
                                FormatDateTime(header.time, kDateTimeThenMonthFirst, kInUtc);
    if (message.size() > kMaxLength)
        return std::nullopt;
    return Format("\n%04X0%03zX", ComputeCRC16(AsBytes(message)), message.size()) + message + "\r";
}

} // namespace

uint16_t ComputeCRC16(ByteSpan bytes)
{
    uint16_t crc = 0;
    for (const uint8_t byte : bytes)
    {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc >> 1) ^ (crc & 1 ? kReflectedPolynomial : 0));
    }
    return crc;
}

std::optional<std::string> BuildSIAFrame(const SIAHeader& header, SIAFormat format, const CQVAlarmEvent& event)
{
    const std::string account = AccountField(header, "|");
    const std::string& zone = event.GetZone();
    switch (format)
    {
    case SIAFormat::DCS: return Enframe(header, "SIA-DCS", account + "N" + event.GetCode() + zone);
    case SIAFormat::ContactID:
        return Enframe(header, "ADM-CID",
                       account + (event.GetState() ? "1" : "3") + event.GetCode() + " 00 " + (zone.empty() ? "000" : zone));
    }
    return std::nullopt;
}

std::optional<std::string> BuildSIASupervisionFrame(const SIAHeader& header)
{
    return Enframe(header, "NULL", "");
}
