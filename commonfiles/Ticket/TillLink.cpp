#include "Ticket/TillLink.h"

#include "Network/QVSocket.h"
#include "System/IO/QVSerialPort.h"
#include "System/Log.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "Ticket/TillSession.h"
#include "Ticket/XmlDocumentSplitter.h"
#include "platform/Clock.h"

#include <cstring>
#include <map>

namespace
{

class RawTicket
{
public:
    // Whether a ticket that shows a till at work has been handed over since the last call: one that holds a line, as every
    // printed ticket does, or that filled the room of a ticket. A peer that trickles a byte now and then gives tickets too, a
    // byte each, but proves nothing with them.
    bool TakeWholeTicket() { return std::exchange(m_wholeTicket, false); }

    // True at the first cut of a text that fills ticket after ticket, which the caller says.
    [[nodiscard]] bool Append(std::string_view bytes, const TillLink::Publisher& publish)
    {
        bool isFirstCut = false;
        while (!bytes.empty())
        {
            const std::string_view part = bytes.substr(0, TillLink::kMaxRawTicketSize - m_text.size());
            bytes.remove_prefix(part.size());
            m_text += part;
            m_pause.Start(TillLink::kTicketPauseMs);
            if (m_text.size() == TillLink::kMaxRawTicketSize)
            {
                isFirstCut |= !std::exchange(m_isCutting, true);
                Publish(publish);
            }
        }
        return isFirstCut;
    }

    void FinishAfterPause(const TillLink::Publisher& publish, CQVThread& reader)
    {
        if (m_pause.IsExpired())
            Finish(publish);
        else if (!m_text.empty())
            reader.WakeWithin(m_pause.GetRemaining());
    }

    void Finish(const TillLink::Publisher& publish)
    {
        if (m_text.empty())
            return;
        m_isCutting = false;
        Publish(publish);
    }

private:
    void Publish(const TillLink::Publisher& publish)
    {
        m_wholeTicket |= m_isCutting || m_text.find_first_of("\r\n") != std::string::npos;
        SanitizeText(m_text, ' ');
        publish({.text = std::exchange(m_text, {})});
    }

    std::string m_text;
    CQVTimeout m_pause;
    bool m_isCutting = false;
    bool m_wholeTicket = false;
};

void SayCut(const std::string& till, const std::string& source)
{
    QV_WARNING("ticket", "till '%s' : %s sent a text of more than %zu bytes without a pause : cut into tickets of that size",
               till.c_str(), source.c_str(), TillLink::kMaxRawTicketSize);
}

// What a till sent that gives no ticket: each kind is one warning an episode, until a ticket is taken again.
class TillRefusals
{
public:
    enum Kind
    {
        Garbage,
        Unreadable,
        TooLong,
        CutShort,
        Unfinished,
        kKinds
    };

    explicit TillRefusals(const std::string& till) : m_till(till) {}

    void Say(Kind kind, const CQVSocket& connection, size_t size)
    {
        const std::string peer = connection.GetInfos().address;
        if (std::exchange(m_saying[kind], true))
        {
            QV_DEBUG("ticket", "till '%s' : %s %s (%zu bytes), again", m_till.c_str(), peer.c_str(), kTexts[kind], size);
            return;
        }
        if (kind == Garbage)
            QV_WARNING("ticket", "till '%s' : %s %s : dropped", m_till.c_str(), peer.c_str(), kTexts[kind]);
        else if (kind == TooLong)
            QV_WARNING("ticket", "till '%s' : %s %s of %zu bytes, more than %zu : refused", m_till.c_str(), peer.c_str(),
                       kTexts[kind], size, XmlDocumentSplitter::kMaxDocumentSize);
        else
            QV_WARNING("ticket", "till '%s' : %s %s (%zu bytes) : refused", m_till.c_str(), peer.c_str(), kTexts[kind], size);
    }

    void EndEpisodes() { m_saying.fill(false); }

private:
    static constexpr const char* kTexts[kKinds] = {"sent bytes outside any document", "sent a document that cannot be read",
                                                   "sent a document", "sent a document cut short by the next",
                                                   "left a document unfinished"};

    const std::string& m_till;
    std::array<bool, kKinds> m_saying{};
};

// How many tickets one address may give (TillLink::kTicketBurst). What a peer sends beyond it is dropped, said once an
// episode, until the address is under the pace again.
class TicketPace
{
public:
    static constexpr double kBurst = TillLink::kTicketBurst;
    static constexpr double kPerSecond = TillLink::kTicketsPerSecond;

    explicit TicketPace(const std::string& till) : m_till(till) {}

    bool Take(const std::string& group)
    {
        const int64_t nowMs = platform::TickMs();
        if (m_buckets.size() >= kMaxAddresses && !m_buckets.contains(group))
            std::erase_if(m_buckets, [&](const auto& entry) { return Refilled(entry.second, nowMs) >= kBurst; });
        Bucket& bucket = m_buckets.try_emplace(group, Bucket{kBurst, nowMs, 0}).first->second;
        bucket.tokens = Refilled(bucket, nowMs);
        bucket.atMs = nowMs;
        if (bucket.tokens >= 1)
        {
            bucket.tokens -= 1;
            if (bucket.dropped > 0)
                QV_INFO("ticket", "till '%s' : %s under the pace of a till again, %zu of its tickets dropped", m_till.c_str(),
                        group.c_str(), std::exchange(bucket.dropped, 0));
            return true;
        }
        if (bucket.dropped++ > 0)
            QV_DEBUG("ticket", "till '%s' : %s beyond the pace of a till : ticket dropped", m_till.c_str(), group.c_str());
        else
            QV_WARNING("ticket",
                       "till '%s' : %s sends more tickets than a till does (%.0f, then %.0f a second) : dropped from now on",
                       m_till.c_str(), group.c_str(), kBurst, kPerSecond);
        return false;
    }

private:
    static constexpr size_t kMaxAddresses = 1024;

    struct Bucket
    {
        double tokens;
        int64_t atMs;
        size_t dropped;
    };

    static double Refilled(const Bucket& bucket, int64_t nowMs)
    {
        return std::min(kBurst, bucket.tokens + static_cast<double>(nowMs - bucket.atMs) * kPerSecond / 1000);
    }

    const std::string& m_till;
    std::map<std::string, Bucket> m_buckets;
};

class SerialLink : public TillLink
{
public:
    SerialLink(std::string till, TillProtocol protocol, Publisher publish, std::string name,
               const platform::SerialSettings& settings)
        : TillLink(std::move(till), protocol, std::move(publish)), m_name(std::move(name))
    {
        m_port.SetParameters(settings);
        m_thread.SetIdleTimeout(kTicketPauseMs / 4);
    }

    // The thread closes a port that has gone, so the port is only looked at here, once delete has stopped the thread.
    ~SerialLink() override
    {
        m_thread.StopWakingOnAnything();
        if (m_port.IsOpen())
            QV_INFO("ticket", "close port '%s'", m_name.c_str());
    }

private:
    bool OpenPort(std::string& reason) override
    {
        if (!m_port.Open(m_name))
        {
            reason = std::strerror(m_port.GetLastError());
            return false;
        }
        m_thread.WakeOnReadable(m_port.GetDescriptor());
        return true;
    }

    std::string NamePort() const override { return "'" + m_name + "'"; }

    bool ReadPort() override
    {
        std::array<uint8_t, 1024> bytes;
        const size_t count = m_port.Read(bytes);
        if (m_protocol == TillProtocol::RawText)
        {
            if (m_ticket.Append(AsText(std::span(bytes).first(count)), m_publish))
                SayCut(m_till, "port '" + m_name + "'");
        }
        m_ticket.FinishAfterPause(m_publish, m_thread);

        if (m_port.IsDisconnected())
        {
            QV_WARNING("ticket", "till '%s' : port '%s' is gone", m_till.c_str(), m_name.c_str());
            m_ticket.Finish(m_publish);
            m_thread.StopWakingOnReadable(m_port.GetDescriptor());
            m_port.Close();
            LosePort();
        }
        return count > 0;
    }

    std::string m_name;
    CQVSerialPort m_port;
    RawTicket m_ticket;
};

class TcpLink : public TillLink
{
public:
    TcpLink(std::string till, TillProtocol protocol, Publisher publish, uint16_t port)
        : TillLink(std::move(till), protocol, std::move(publish)), m_port(port), m_refusals(m_till), m_pace(m_till)
    {
    }

    ~TcpLink() override
    {
        if (IsPortOpen())
            QV_INFO("ticket", "close TCP port '%d'", m_port);
        m_listener.Close();
    }

private:
    bool ClaimPort() override { return m_listener.Claim(m_port); }

    bool OpenPort(std::string& reason) override
    {
        if (!m_listener.Create(m_port))
        {
            reason = std::strerror(errno);
            return false;
        }
        // A till has no password: what it delivers is all it proves. A register may wait for its first sale as long as it
        // likes, but when the port is full the one that has delivered nothing for the longest, of the address that holds the
        // most, gives way.
        m_listener.GuardAdmission("ticket", {.proof = PeerProof::Message});
        if (!m_listener.Listen())
        {
            reason = std::strerror(errno);
            m_listener.Close();
            return false;
        }
        m_thread.WakeOn(m_listener.GetClientsWakeSource());
        return true;
    }

    std::string NamePort() const override { return Format("'%d'", m_port); }

    bool ReadPort() override
    {
        bool received = false;
        for (CQVSocket* connection : GetConnections())
            received |= Serve(*connection);
        return received;
    }

    struct TContext
    {
        RawTicket ticket;
        XmlDocumentSplitter splitter;
    };

    // Only this thread removes connections, so they outlive the lock.
    std::vector<CQVSocket*> GetConnections() const
    {
        std::vector<CQVSocket*> connections;
        const auto lock = m_listener.GetClients().Lock();
        for (const auto& connection : m_listener.GetClients())
            connections.push_back(connection.get());
        return connections;
    }

    bool Serve(CQVSocket& connection)
    {
        const auto [entry, isNew] = m_contexts.try_emplace(&connection);
        TContext& context = entry->second;
        if (isNew)
            m_thread.WakeOn(connection.GetWakeSource());

        // Asked before the read, so that the last bytes of a connection that ends meanwhile are not left behind. A document that
        // begins among these bytes has its deadline from this read, however long the tickets before it take.
        const bool hasEnded = !connection.IsConnected();
        const uint32_t readTick = platform::Tick32();
        m_received.Clear();
        connection.AppendAvailable(m_received);

        bool taken = false;
        const Publisher publish = [&](const TTicket& ticket) { taken |= Publish(connection, ticket); };
        if (m_protocol == TillProtocol::RawText)
        {
            if (context.ticket.Append(m_received.GetText(), publish))
                SayCut(m_till, connection.GetInfos().address);
        }
        else
        {
            ReadDocuments(context, connection);
            // A document that has begun must end in time, as a request header must.
            if (context.splitter.IsInDocument())
                connection.RequireAdmission(readTick);
        }
        context.ticket.FinishAfterPause(publish, m_thread);
        // A raw text proves itself with a whole ticket, as a document does when it ends; a till that keeps its connection
        // delivers with each.
        if (context.ticket.TakeWholeTicket() && taken)
            connection.SetLoggedIn(true);

        if (hasEnded)
        {
            context.ticket.Finish(publish);
            if (const auto unfinished = context.splitter.Finish())
                Refuse(*unfinished, connection);
            m_thread.StopWakingOn(connection.GetWakeSource());
            m_contexts.erase(entry);
            m_listener.RemoveClient(&connection);
        }
        return !m_received.IsEmpty();
    }

    void ReadDocuments(TContext& context, CQVSocket& connection)
    {
        for (const XmlDocumentSplitter::TPiece& piece : context.splitter.Feed(m_received.GetText()))
        {
            if (piece.kind != XmlDocumentSplitter::Kind::Document)
            {
                Refuse(piece, connection);
                continue;
            }
            connection.SetAdmitted();
            const std::optional<TTicket> ticket = m_reader.Read(m_protocol, piece.text);
            const bool taken = ticket && Publish(connection, *ticket);
            if (taken)
            {
                // A till proves itself with a ticket, which counts as its login: the registers of a site behind one router
                // all keep their connections, and the one that delivered last is the last to give way.
                connection.SetLoggedIn(true);
                m_refusals.EndEpisodes();
            }
            else if (!ticket)
                m_refusals.Say(TillRefusals::Unreadable, connection, piece.size);
            Answer(connection, taken);
        }
    }

    // False when the address has given more tickets than any till does.
    bool Publish(const CQVSocket& connection, const TTicket& ticket)
    {
        if (!m_pace.Take(AddressGroup(connection.GetInfos().address)))
            return false;
        m_publish(ticket);
        return true;
    }

    // Once a piece, however long it was, so that a till that waits for each answer is told once.
    void Refuse(const XmlDocumentSplitter::TPiece& piece, CQVSocket& connection)
    {
        using enum XmlDocumentSplitter::Kind;
        switch (piece.kind)
        {
        case Garbage: m_refusals.Say(TillRefusals::Garbage, connection, piece.size); break;
        case TooLong: m_refusals.Say(TillRefusals::TooLong, connection, piece.size); break;
        case CutShort: m_refusals.Say(TillRefusals::CutShort, connection, piece.size); break;
        case Unfinished: m_refusals.Say(TillRefusals::Unfinished, connection, piece.size); break;
        case Document: break;
        }
        if (piece.kind != Unfinished)
            Answer(connection, false);
    }

    void Answer(CQVSocket& connection, bool taken)
    {
        auto& session = static_cast<TillSession&>(connection);
        if (m_protocol != TillProtocol::Pharmagest || !session.IsConnected() || session.QueueAnswer(MakePharmagestAnswer(taken)))
            return;
        QV_WARNING("ticket", "till '%s' : %s leaves its answers unread, %zu bytes of them wait : closed", m_till.c_str(),
                   connection.GetInfos().address.c_str(), session.GetQueuedBytes());
        connection.Interrupt();
    }

    const uint16_t m_port;
    TillListener m_listener;
    std::map<const CQVSocket*, TContext> m_contexts;
    CQVBuffer m_received;
    TillDocumentReader m_reader;
    TillRefusals m_refusals;
    TicketPace m_pace;
};

} // namespace

bool TillLink::Claim()
{
    if (ClaimPort())
        return true;
    m_failing = true;
    return false;
}

void TillLink::Start()
{
    TryOpen();
    m_thread.Start();
}

bool TillLink::Step()
{
    if (m_isOpen)
        return ReadPort();
    if (!m_pause.IsExpired())
    {
        m_thread.WakeWithinClock(m_pause.GetRemaining());
        return false;
    }
    return TryOpen();
}

bool TillLink::TryOpen()
{
    std::string reason;
    if (OpenPort(reason))
    {
        if (std::exchange(m_failing, false))
            QV_WARNING("ticket", "till '%s' : port %s open again", m_till.c_str(), NamePort().c_str());
        m_retries.Reset();
        m_isOpen = true;
        return true;
    }
    if (!std::exchange(m_failing, true))
        QV_WARNING("ticket", "till '%s' : port %s cannot be opened : %s", m_till.c_str(), NamePort().c_str(), reason.c_str());
    m_pause.Start(m_retries.Next());
    if (m_thread.IsCurrent())
        m_thread.WakeWithinClock(m_pause.GetRemaining());
    return false;
}

void TillLink::LosePort()
{
    m_isOpen = false;
    m_failing = true;
    m_pause.Start(m_retries.Next());
    m_thread.WakeWithinClock(m_pause.GetRemaining());
}

std::unique_ptr<TillLink> TillLink::OpenSerial(const std::string& till, const std::string& name,
                                               const platform::SerialSettings& settings, TillProtocol protocol, Publisher publish)
{
    QV_INFO("ticket", "open port '%s'", name.c_str());
    if (protocol != TillProtocol::RawText)
        QV_WARNING("ticket", "till '%s' : a serial line carries raw text only, what port '%s' sends is not read", till.c_str(),
                   name.c_str());
    return std::make_unique<SerialLink>(till, protocol, std::move(publish), name, settings);
}

std::unique_ptr<TillLink> TillLink::Listen(const std::string& till, uint16_t port, TillProtocol protocol, Publisher publish)
{
    // Port 0 would bind one at random, which no till could find.
    if (port == 0)
    {
        QV_WARNING("ticket", "till '%s' : no TCP port to listen to", till.c_str());
        return nullptr;
    }
    QV_INFO("ticket", "listen to TCP port '%d'", port);
    return std::make_unique<TcpLink>(till, protocol, std::move(publish), port);
}
