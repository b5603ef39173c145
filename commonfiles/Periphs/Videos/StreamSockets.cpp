/*
 * Paces connection attempts and collects replies in steps. What is still pending is reported to
 * the caller, and the thread is asked to wake when the pause or time-out ends.
 */
#include "Periphs/Videos/StreamSockets.h"

#include "System/Thread/QVThread.h"

PacedConnection::PacedConnection(CQVThread& reader) : m_reader(reader)
{
    m_socket.SetReader(&reader);
}

bool PacedConnection::Connect(std::string_view host, uint16_t port)
{
    // Only a failed attempt starts the pause, so a connection that succeeded and later dropped may
    // be tried again at once.
    if (!m_pause.IsExpired())
    {
        m_reader.WakeWithin(m_pause.GetRemaining());
        return false;
    }
    m_socket.Close();
    if (m_socket.Create() && m_socket.Connect(port, host, kConnectTimeoutMs))
        return true;
    m_socket.Close();
    m_pause.Start(kRetryPauseMs);
    m_reader.WakeWithin(kRetryPauseMs);
    return false;
}

void MarkedReply::Expect(std::string_view marker, WholeTest isWhole)
{
    m_marker = marker;
    m_isWhole = std::move(isWhole);
    m_gathered.Clear();
    m_timeout.Start(kTimeoutMs);
}

auto MarkedReply::Read(CQVSocket& socket, CQVThread& thread) -> Outcome
{
    socket.AppendAvailable(m_gathered);
    const std::string_view text = m_gathered.GetText();
    // Tested before the limits below, so a whole reply still counts when the connection ended or
    // the time ran out with it.
    if (m_isWhole(text))
        return text.find(m_marker) != std::string_view::npos ? Outcome::Found : Outcome::Refused;
    if (text.size() > kLongestReply || m_timeout.IsExpired() || socket.HasError())
        return Outcome::Refused;
    thread.WakeWithin(m_timeout.GetRemaining());
    return Outcome::Waiting;
}
