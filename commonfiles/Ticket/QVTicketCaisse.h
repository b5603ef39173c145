// The link to one cash register, over a serial line or a listening TCP port. Each ticket becomes a bubble on the source's own
// stream and pulses the inputs of its event. The application owns the list.
//
// One thread, "CQVTicketCaisse", reads while the source is started. Everything else belongs to the application's thread, and the
// settings are changed only while the source is stopped. The thread is that of its link, its last member, which delete stops
// first as the source is destroyed, while all that a ticket reaches is whole.
#pragma once

#include "Bubble/IO/QVEventInputs.h"
#include "Bubble/QVBubbleDistributor.h"
#include "Bubble/StoreSettings.h"
#include "System/Config/ConfigList.h"
#include "Ticket/TillFormats.h"
#include "platform/Serial.h"

#include <deque>
#include <map>

class TillLink;

// The numbers are stored.
enum class TillMode : int32_t
{
    Serial,
    TCP
};

class CQVTicketCaisse : public CQVObject, public SettingsForms<CQVTicketCaisse>
{
public:
    CQVTicketCaisse();
    ~CQVTicketCaisse() override;

    std::string_view GetClassName() const override { return "CQVTicketCaisse"; }
    void SetGUID(CQVGUID guid) override;
    void SetName(std::string_view name) override;

    // A TCP till takes its port ahead of its start, as the server's listeners do, and Start keeps it; Stop lets it go. False,
    // with the reason in errno, when the port cannot be had: the start then tries it again. True for a till with no port to
    // take.
    [[nodiscard]] bool ClaimPort();
    // True, too, when it is already started, and while its port is tried again; false for settings that cannot work.
    bool Start();
    void Stop();
    bool IsStarted() const;

    TillMode GetMode() const { return m_mode; }
    void SetMode(TillMode mode) { m_mode = mode; }
    TillProtocol GetProtocol() const { return m_protocol; }
    void SetProtocol(TillProtocol protocol) { m_protocol = protocol; } // a serial line carries raw text only
    uint16_t GetTCPPort() const { return m_tcpPort; }
    void SetTCPPort(uint16_t port) { m_tcpPort = port; }
    const std::string& GetPortName() const { return m_portName; }
    void SetPortName(std::string_view name) { m_portName = name; }
    const platform::SerialSettings& GetSerialParameters() const { return m_serial; }
    void SetSerialParameters(const platform::SerialSettings& settings) { m_serial = settings; }

    bool IsStored() const { return m_stored; }
    void SetStored(bool stored) { m_stored = stored; }
    TStoreSettings& GetStoreSettings() { return m_storeSettings; }
    const TStoreSettings& GetStoreSettings() const { return m_storeSettings; }

    // 0 is the main input, which every new ticket pulses; the inputs of the protocol's events follow; then null.
    CQVIOTicketCaisse* GetIO(int index);
    const DistributorPtr& GetDistributor() const { return m_distributor; }

    void Exchange(SettingsArchive& archive);

private:
    using InputBlock = std::deque<CQVIOTicketCaisse>;

    template <class Action>
    void ForEachInput(Action action);
    const TTillFormat* FindFormat() const;
    std::unique_ptr<TillLink> OpenLink();
    void Publish(const TTicket& ticket);

    TillMode m_mode = TillMode::TCP;
    TillProtocol m_protocol = TillProtocol::RawText;
    uint16_t m_tcpPort = 0;
    std::string m_portName = "COM1";
    platform::SerialSettings m_serial{.dtr = platform::LineControl::On, .rts = platform::LineControl::On};
    bool m_stored = true;
    TStoreSettings m_storeSettings;

    DistributorPtr m_distributor;
    CQVIOTicketCaisse m_mainInput;
    std::map<TillProtocol, InputBlock> m_eventInputs;
    std::unique_ptr<TillLink> m_link;
};

class CQVListTicketCaisse : public ConfigList<CQVTicketCaisse>
{
public:
    CQVListTicketCaisse() : ConfigList({"TICKETS", "TICKET", "tickets", "ticket"}) {}
    void StartAll() const;
    void StopAll() const;
};
