/*
 * The source's thread queues answers and m_sender sends them; both work under m_mutex, but the
 * send itself runs outside it, so that a slow till never holds up QueueAnswer.
 */
#include "Ticket/TillSession.h"

TillSession::TillSession()
{
    m_sender.SetIdleTimeout(platform::kWaitForever);
}

void TillSession::Close()
{
    {
        const std::lock_guard lock(m_mutex);
        m_isClosing = true;
    }
    // Outside the lock, since SendNext takes it and could not finish otherwise.
    m_sender.Stop();
    CQVSocket::Close();
}

bool TillSession::QueueAnswer(std::string answer)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_isClosing || m_queuedBytes + answer.size() > kMaxQueuedAnswers)
            return false;
        m_queuedBytes += answer.size();
        m_answers.push_back(std::move(answer));
        // Under the lock, so that no start can follow the stop in Close.
        m_sender.Start();
    }
    m_sender.Wake();
    return true;
}

size_t TillSession::GetQueuedBytes() const
{
    const std::lock_guard lock(m_mutex);
    return m_queuedBytes;
}

bool TillSession::SendNext()
{
    std::string answer;
    {
        const std::lock_guard lock(m_mutex);
        if (m_answers.empty())
            return false;
        answer = std::move(m_answers.front());
        m_answers.pop_front();
    }
    SendText(answer); // a send that fails ends the connection, which the source's thread sees
    const std::lock_guard lock(m_mutex);
    // Counted until the send returns, so the answer in flight still weighs on kMaxQueuedAnswers.
    m_queuedBytes -= answer.size();
    return true;
}

std::unique_ptr<CQVSocket> TillListener::CreateAcceptedSocket(const platform::Endpoint& peer)
{
    auto session = std::make_unique<TillSession>();
    session->InitAccepted(peer);
    return session;
}
