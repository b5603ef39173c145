// The port of a started till source, with the thread that reads it. Tickets are handed over on that thread. A port that cannot
// be opened, or that goes away, is tried again at the pace of a device's reconnection for as long as the source is started.
// The thread calls the port's functions of the most derived class, so delete stops it before any of the link's destructors runs
// (CQVStopFirst); then the link closes its port.
#pragma once

#include "System/QVRetryPace.h"
#include "System/QVTimeout.h"
#include "System/Thread/QVStopFirst.h"
#include "System/Thread/QVThread.h"
#include "Ticket/TillFormats.h"
#include "platform/Serial.h"

class TillLink : public CQVStopFirst
{
public:
    using Publisher = std::function<void(const TTicket&)>;

    // Raw text has no framing: a ticket is what comes before this much silence, or fills this much room.
    static constexpr uint32_t kTicketPauseMs = 1000;
    static constexpr size_t kMaxRawTicketSize = 64 * 1024;
    // The tickets that the peers of one address may give on a TCP port: a burst, as at the opening of a site behind one
    // router, and then a pace that no register reaches. What comes beyond is dropped.
    static constexpr size_t kTicketBurst = 200;
    static constexpr size_t kTicketsPerSecond = 20;

    // `till` names the source in the log. Null, with a log line, for settings that no attempt can make work.
    static std::unique_ptr<TillLink> OpenSerial(const std::string& till, const std::string& name,
                                                const platform::SerialSettings& settings, TillProtocol protocol,
                                                Publisher publish);
    static std::unique_ptr<TillLink> Listen(const std::string& till, uint16_t port, TillProtocol protocol, Publisher publish);

    ~TillLink() override = default;

    // A listening port taken ahead of Start, which keeps it, so that nothing can take it in between. False, with the reason in
    // errno, when it cannot be had: the caller says why, and Start tries again as for a port that has gone, without saying it
    // twice. A serial line is only opened by Start.
    [[nodiscard]] bool Claim();
    // Opens the port, or begins to try, and starts the thread.
    void Start();
    bool IsStarted() const { return m_thread.IsStarted(); }
    bool IsPortOpen() const { return m_isOpen; }

protected:
    TillLink(std::string till, TillProtocol protocol, Publisher publish)
        : m_till(std::move(till)), m_protocol(protocol), m_publish(std::move(publish))
    {
    }

    virtual bool ClaimPort() { return true; }
    // One attempt, which gives why it failed. On the thread, but for the first.
    virtual bool OpenPort(std::string& reason) = 0;
    virtual bool ReadPort() = 0;              // true when it read something
    virtual std::string NamePort() const = 0; // for the log

    // The port has gone: it is tried again after a pause. The caller has said why.
    void LosePort();

    void StopBeforeDestroy() override { m_thread.Stop(); }

    const std::string m_till;
    const TillProtocol m_protocol;
    const Publisher m_publish;
    CQVThread m_thread{"CQVTicketCaisse", [this] { return Step(); }};

private:
    bool Step();
    bool TryOpen();

    std::atomic<bool> m_isOpen{false};
    bool m_failing = false; // since the first failure of an episode, until the port is open again
    CQVRetryPace m_retries;
    CQVTimeout m_pause;
};
