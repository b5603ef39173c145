// One connection of a till port. What the till is answered waits in a queue of the connection's own and goes out on a thread of
// its own, "CQVTicketCaisse(answers)", started with the first answer, so that a till that reads slowly, or not at all, holds up
// only itself. The source's thread queues; the listener owns the session.
#pragma once

#include "Network/QVSocket.h"

#include <deque>
#include <mutex>

class TillSession : public CQVSocket
{
public:
    // Beyond what the system holds already: some hundreds of answers.
    static constexpr size_t kMaxQueuedAnswers = 64 * 1024;

    TillSession();

    void Close() override;

    // False when the till has left too much unread, or the session is closing.
    [[nodiscard]] bool QueueAnswer(std::string answer);
    size_t GetQueuedBytes() const;

private:
    bool SendNext();

    mutable std::mutex m_mutex;
    std::deque<std::string> m_answers;
    size_t m_queuedBytes = 0;
    bool m_isClosing = false;
    CQVThread m_sender{"CQVTicketCaisse(answers)", [this] { return SendNext(); }};
};

// The listener of a till port, whose sessions are TillSession.
class TillListener : public CQVSocket
{
protected:
    std::unique_ptr<CQVSocket> CreateAcceptedSocket(const platform::Endpoint& peer) override;
};
