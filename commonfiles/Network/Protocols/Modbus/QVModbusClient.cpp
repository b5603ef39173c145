#include "Network/Protocols/Modbus/QVModbusClient.h"

#include "System/Buffer/ByteIO.h"

#include <array>

namespace
{

constexpr uint16_t kModbusProtocol = 0;
constexpr uint8_t kUnit = 1;
constexpr uint8_t kReadCoils = 1;
constexpr uint8_t kWriteMultipleCoils = 15;
constexpr uint8_t kExceptionBit = 0x80;

// A frame begins with the transaction, the protocol and the length of the rest: the unit, the function and the data.
constexpr size_t kPrefixSize = 6;
constexpr size_t kUnitAndFunctionSize = 2;
constexpr size_t kMaxFrameLength = 254;
constexpr size_t kMaxCoils = 1968;

constexpr uint32_t kWaitSliceMs = 100;
constexpr size_t kMaxGivenUp = 16;

constexpr size_t BytesFor(size_t coilCount)
{
    return (coilCount + 7) / 8;
}

std::string_view GetExceptionText(uint8_t code)
{
    constexpr std::array kTexts{"Unknown error",  "Illegal function code", "Illegal data address", "Illegal data value",
                                "Server failure", "Acknowledge",           "Server busy"};
    if (code < kTexts.size())
        return kTexts[code];
    return code == 10 || code == 11 ? "Gateway problem" : "Unknown error";
}

CQVBuffer BuildRange(uint16_t startAddress, size_t count)
{
    CQVBuffer data;
    ByteWriter(data, std::endian::big).U16(startAddress).U16(static_cast<uint16_t>(count));
    return data;
}

} // namespace

bool CQVModbusClient::Connect(std::string_view host, uint16_t port)
{
    SetFailure(Failure::None, {});
    m_nextTransaction = 0;
    m_givenUp.clear();
    Disconnect();
    if (m_socket.Create() && m_socket.Connect(port, host, kTimeoutMs))
        return true;
    Disconnect();
    return false;
}

bool CQVModbusClient::ReadCoils(uint16_t startAddress, std::span<bool> coils)
{
    if (coils.size() > kMaxCoils)
        return false;
    const auto reply = Exchange(kReadCoils, BuildRange(startAddress, coils.size()));
    return reply && ParseBits(*reply, coils);
}

bool CQVModbusClient::WriteCoils(uint16_t startAddress, std::span<const bool> coils)
{
    if (coils.size() > kMaxCoils)
        return false;
    CQVBuffer data = BuildRange(startAddress, coils.size());
    data.AppendUInt8(static_cast<uint8_t>(BytesFor(coils.size())));
    const MutableByteSpan bits = data.Extend(BytesFor(coils.size()));
    std::ranges::fill(bits, 0);
    for (size_t coil = 0; coil < coils.size(); ++coil)
        bits[coil / 8] |= coils[coil] << coil % 8;

    const auto reply = Exchange(kWriteMultipleCoils, data);
    return reply && ParseWriteReply(*reply);
}

std::optional<CQVBuffer> CQVModbusClient::Exchange(uint8_t function, ByteSpan data)
{
    SetFailure(Failure::None, {});
    if (!m_socket.IsOpen())
    {
        SetFailure(Failure::Closed, "connection lost");
        return std::nullopt;
    }
    const uint16_t transaction = m_nextTransaction++;
    const auto length = static_cast<uint16_t>(kUnitAndFunctionSize + data.size());
    CQVBuffer request;
    ByteWriter(request, std::endian::big).U16(transaction).U16(kModbusProtocol).U16(length).U8(kUnit).U8(function).Bytes(data);
    if (m_socket.SendBuffer(request))
        return ReadReply(transaction, function);
    SetFailure(Failure::Closed, "connection lost");
    return std::nullopt;
}

std::optional<CQVBuffer> CQVModbusClient::ReadReply(uint16_t transaction, uint8_t function)
{
    const CQVTimeout timeout(kTimeoutMs);
    for (;;)
    {
        const auto frame = ReadFrame(timeout);
        if (!frame)
        {
            if (m_givenUp.size() == kMaxGivenUp)
                m_givenUp.erase(m_givenUp.begin());
            m_givenUp.push_back(transaction);
            return std::nullopt;
        }
        ByteReader reader(*frame, std::endian::big);
        if (const uint16_t answeredTransaction = reader.U16(); answeredTransaction != transaction)
        {
            if (std::erase(m_givenUp, answeredTransaction) != 0)
                continue; // the late reply to a request that timed out
            // Nothing that follows on this connection can be trusted to answer what was asked: waiting would only end in a
            // time-out, with the states stale meanwhile.
            SetFailure(Failure::Foreign, kForeignTransactionText);
            return std::nullopt;
        }
        reader.Seek(kPrefixSize + sizeof kUnit);
        const uint8_t answered = reader.U8();
        if (answered == function)
            return CQVBuffer(reader.Rest());
        if (answered == (function | kExceptionBit) && !reader.AtEnd())
            SetError(reader.U8());
        else
            SetFailure(Failure::Malformed, kMalformedText);
        return std::nullopt;
    }
}

std::optional<CQVBuffer> CQVModbusClient::ReadFrame(const CQVTimeout& timeout)
{
    std::array<uint8_t, kPrefixSize> prefix{};
    if (!AwaitBytes(prefix.size(), timeout))
        return std::nullopt;
    m_socket.Read(prefix, false);
    ByteReader reader(prefix, std::endian::big);
    reader.Skip(sizeof m_nextTransaction);
    const uint16_t protocol = reader.U16();
    const uint16_t length = reader.U16();
    if (protocol != kModbusProtocol || length < kUnitAndFunctionSize || length > kMaxFrameLength)
    {
        // Nothing tells where the next frame begins.
        m_socket.GetReadBuffer().Clear();
        SetFailure(Failure::Malformed, kMalformedText);
        return std::nullopt;
    }

    CQVBuffer frame(kPrefixSize + length);
    if (!AwaitBytes(frame.GetSize(), timeout))
        return std::nullopt;
    m_socket.Read(frame);
    return frame;
}

bool CQVModbusClient::AwaitBytes(size_t count, const CQVTimeout& timeout)
{
    while (!timeout.IsExpired())
    {
        if (m_socket.WaitForData(count, std::min(timeout.GetRemaining(), kWaitSliceMs)))
            return true;
        if (!m_socket.IsConnected() || CQVThread::IsCurrentStopRequested())
        {
            if (m_socket.GetAvailable() >= count)
                return true;
            SetFailure(Failure::Closed, "connection lost");
            return false;
        }
    }
    SetFailure(Failure::TimedOut, "Timeout");
    return false;
}

bool CQVModbusClient::ParseBits(ByteSpan data, std::span<bool> coils)
{
    ByteReader reader(data);
    const ByteSpan bits = reader.Bytes(reader.U8());
    if (!reader.Ok() || bits.size() < BytesFor(coils.size()))
    {
        SetFailure(Failure::Malformed, kMalformedText);
        return false;
    }
    for (size_t coil = 0; coil < coils.size(); ++coil)
        coils[coil] = (bits[coil / 8] >> coil % 8 & 1) != 0;
    return true;
}

bool CQVModbusClient::ParseWriteReply(ByteSpan data)
{
    constexpr size_t kAddressAndQuantitySize = 4;
    if (data.size() >= kAddressAndQuantitySize)
        return true;
    SetFailure(Failure::Malformed, kMalformedText);
    return false;
}

void CQVModbusClient::SetError(uint8_t exceptionCode)
{
    SetFailure(Failure::Exception, GetExceptionText(exceptionCode));
}

void CQVModbusClient::SetFailure(Failure failure, std::string_view text)
{
    m_failure = failure;
    m_lastError = text;
}
