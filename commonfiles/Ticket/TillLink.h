// The open port of a started till source, with the thread that reads it. Tickets are handed over on that thread. Destroying the
// link stops the thread and closes the port.
#pragma once

#include "System/Thread/QVThread.h"
#include "Ticket/TillFormats.h"
#include "platform/Serial.h"

class TillLink
{
public:
    using Publisher = std::function<void(const TTicket&)>;

    // Raw text has no framing: a ticket is what comes before this much silence, or fills this much room.
    static constexpr uint32_t kTicketPauseMs = 1000;
    static constexpr size_t kMaxRawTicketSize = 64 * 1024;

    // Null, with a log line, when the port cannot be had.
    // `till` names the source in the log.
    static std::unique_ptr<TillLink> OpenSerial(const std::string& till, const std::string& name,
                                                const platform::SerialSettings& settings, TillProtocol protocol,
                                                Publisher publish);
    static std::unique_ptr<TillLink> Listen(const std::string& till, uint16_t port, TillProtocol protocol, Publisher publish);

    virtual ~TillLink() = default;
    void Start() { m_thread.Start(); }

protected:
    TillLink(std::string till, TillProtocol protocol, Publisher publish)
        : m_till(std::move(till)), m_protocol(protocol), m_publish(std::move(publish))
    {
    }

    virtual bool Step() = 0;

    const std::string m_till;
    const TillProtocol m_protocol;
    const Publisher m_publish;
    CQVThread m_thread{"CQVTicketCaisse", [this] { return Step(); }};
};
