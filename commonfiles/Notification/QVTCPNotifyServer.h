// Listens on one TCP port and pulses every input whose text occurs in a block of received bytes. There is no framing and no
// login, so the port keeps the cap of a listener whose peers have no password (QVAdmission.h): a sender may keep its
// connection as long as it likes, but when the port is full the connection that has brought no notification for the longest,
// of the address that holds the most, gives way. The application owns the server, and the server its inputs.
//
// Its thread reads the inputs, so change them only while it is stopped. Any thread may collect the byte counts. The thread calls
// none of the server's virtual functions and is its last member, so it stops first as the server is destroyed.
#pragma once

#include "Bubble/IO/QVInputs.h"
#include "Network/QVSocket.h"
#include "Notification/Notification.h"

class CQVTCPNotifyIn : public Notification<CQVInputLogicMono>
{
public:
    CQVTCPNotifyIn() : Notification("notification.in") {}

    std::string_view GetClassName() const override { return "CQVTCPNotifyIn"; }

    void SetMessage(std::string_view message) { m_message = message; }
    const std::string& GetMessage() const { return m_message; }
    void SetClose(bool close) { m_close = close; } // hang up after a block that matched
    bool GetClose() const { return m_close; }

    bool Matches(const CQVBuffer& block) const; // an empty message matches every block

private:
    void ExchangeSettings(SettingsArchive& archive) override;

    std::string m_message;
    bool m_close = false;
};

class CQVTCPNotifyServer : public ConfigList<CQVTCPNotifyIn>
{
public:
    static constexpr uint16_t kDefaultPort = 30000;

    CQVTCPNotifyServer();

    void SetPort(uint16_t port) { m_port = port; }
    uint16_t GetPort() const { return m_port; }
    void SetDefaults(); // the default port and no input

    [[nodiscard]] bool ClaimPort() { return m_socket.Claim(m_port); } // ahead of Start, which keeps it; Stop lets it go
    [[nodiscard]] bool Start();                                       // false when the port cannot be opened
    void Stop();

    void CollectFlowStat(CQVFlowStat& total) { m_flowStat.TransferTo(total); }

private:
    void ExchangeOwnKeys(SettingsArchive& archive) override { archive.Value({"PORT", ""}, m_port); } // not in the XML copy

    bool Step();
    std::vector<CQVSocket*> ListConnections() const;
    void Serve(CQVSocket& connection);
    bool Dispatch(CQVSocket& connection);

    uint16_t m_port = kDefaultPort;
    CQVSocket m_socket;
    CQVBuffer m_block;
    CQVFlowStat m_flowStat;
    CQVThread m_thread{"CQVTCPNotifyServer", [this] { return Step(); }};
};
