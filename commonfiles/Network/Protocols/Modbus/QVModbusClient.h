// A minimal Modbus/TCP master for I/O modules: it reads and writes the coils of unit 1, one request at a time. The late reply to
// a request that got none in time is passed over; any other reply that names a transaction not awaited fails the call at once.
// One thread uses it, and waits in each call for the reply; a stop of that thread ends the wait.
#pragma once

#include "Network/QVSocket.h"

#include <vector>

class CQVModbusClient : public CQVObject
{
public:
    static constexpr uint32_t kTimeoutMs = 5000;
    // The last error of a reply that answers a request that this connection never sent, or one already answered.
    static constexpr std::string_view kForeignTransactionText = "foreign transaction id";
    static constexpr std::string_view kMalformedText = "malformed reply";

    // What ended the last call that failed.
    enum class Failure
    {
        None,
        TimedOut,
        Closed,    // the connection ended, or could not send
        Exception, // the device answered with a Modbus exception: it refused, and the connection stays in step
        Malformed, // a reply that does not read as Modbus, or not as what was asked
        Foreign    // a reply to a transaction that was not awaited
    };

    std::string_view GetClassName() const override { return "CQVModbusClient"; }

    [[nodiscard]] bool Connect(std::string_view host, uint16_t port);
    LinkFault GetConnectFault() const { return m_socket.GetConnectFault(); } // why the last Connect failed
    void Disconnect() { m_socket.Close(); }
    bool IsConnected() const { return m_socket.IsConnected(); }

    // As many coils as the span holds. A read that fails leaves it as it was.
    [[nodiscard]] bool ReadCoils(uint16_t startAddress, std::span<bool> coils);
    [[nodiscard]] bool WriteCoils(uint16_t startAddress, std::span<const bool> coils);

    const std::string& GetLastErrorText() const { return m_lastError; }
    Failure GetLastFailure() const { return m_failure; }
    void TransferFlowStat(CQVFlowStat& total) { m_socket.TransferFlowStat(total); }

private:
    // Each gives the data that follows the function code of the reply.
    std::optional<CQVBuffer> Exchange(uint8_t function, ByteSpan data);
    std::optional<CQVBuffer> ReadReply(uint16_t transaction, uint8_t function);

    std::optional<CQVBuffer> ReadFrame(const CQVTimeout& timeout);
    bool AwaitBytes(size_t count, const CQVTimeout& timeout);
    bool ParseBits(ByteSpan data, std::span<bool> coils);
    bool ParseWriteReply(ByteSpan data);
    void SetError(uint8_t exceptionCode);
    void SetFailure(Failure failure, std::string_view text);

    CQVSocket m_socket;
    std::string m_lastError;
    Failure m_failure = Failure::None;
    uint16_t m_nextTransaction = 0;
    std::vector<uint16_t> m_givenUp; // the requests of this connection that got no reply in time, which may still come
};
