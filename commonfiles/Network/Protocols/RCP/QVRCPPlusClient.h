// Sends RCP+ commands to a Bosch device, one at a time, each as an HTTP GET on a fresh connection, and reads the XML answer.
// One thread uses it at a time, and it has no lock.
#pragma once

#include "Network/Protocols/HTTP/QVHTTPClient.h"

enum class RCPMode
{
    Http = 1 // the only transport that is served
};

enum class RCPType : uint8_t
{
    Flag = 0,
    Octet = 1,
    Word = 2,
    Int = 4,
    DWord = 8,
    Octets = 12,
    String = 16,
    Unicode = 20,
    Unknown = 255
};

enum class RCPDirection : uint8_t
{
    Read,
    Write,
    Unknown = 255
};

// A number or a session id of 0, like an empty text, is left out of the request.
struct TRCPPlusCommand
{
    uint16_t command = 0;
    RCPType type = RCPType::Flag;
    RCPDirection direction = RCPDirection::Read;
    uint16_t number = 0;
    std::string payload = {}; // sent as it stands, such as "0x01"
    std::string identifier = {};
    uint32_t sessionId = 0;

    bool operator==(const TRCPPlusCommand&) const = default;

    void Clear() { *this = {}; }
};

struct TRCPResult
{
    static constexpr uint8_t kSuccess = 0;
    static constexpr uint8_t kNoResult = 255;

    uint8_t error = kNoResult; // any other value is the device's
    uint32_t value = 0;
    std::string text = {};

    bool operator==(const TRCPResult&) const = default;
};

class CQVRCPPlusClient : public CQVObject
{
public:
    std::string_view GetClassName() const override { return "CQVRCPPlusClient"; }

    // These count from the next command on.
    void SetAddress(std::string_view host, uint16_t port, RCPMode mode = RCPMode::Http);
    void SetAuthentication(bool on, std::string_view user, std::string_view password);

    bool SendCommand(const TRCPPlusCommand& command); // drops a reply that was not read

    // Never waits. It clears both records, and answers true once a whole response is in, whatever its status; `reply` then holds
    // the device's echo of the command.
    bool ReadReply(TRCPPlusCommand& reply, TRCPResult& result, bool* progress = nullptr);

    // The same, for a caller that can sleep. False at the time-out, at the end of the connection and on a stop of the caller.
    [[nodiscard]] bool WaitReply(TRCPPlusCommand& reply, TRCPResult& result, uint32_t timeoutMs);

    void Disconnect() { m_connection.Disconnect(); }
    const WakeSource& GetWakeSource() const { return m_connection.GetWakeSource(); }
    void TransferFlowStat(CQVFlowStat& total) { m_connection.TransferFlowStat(total); }

    // A code without a name gives an empty text, and any other text gives Unknown.
    static std::string_view TypeToText(RCPType type);
    static RCPType TextToType(std::string_view text);
    static std::string_view DirectionToText(RCPDirection direction);
    static RCPDirection TextToDirection(std::string_view text);

private:
    RCPMode m_mode = RCPMode::Http;
    std::string m_host;
    uint16_t m_port = CQVHTTPClient::kHttpPort;
    CQVHTTPClient m_connection;
    CQVBuffer m_response;
};
