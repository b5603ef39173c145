// How the mail and SMS senders take a message in. Any thread may call it.
#pragma once

#include "Network/Protocols/Mail/QVMessage.h"
#include "System/Containers/QVFifo.h"
#include "System/Log.h"

inline void QueueCopy(CQVFifo<CQVMessage>& queue, const CQVMessage& message, std::string_view logCategory)
{
    if (message.GetReceivers().empty())
        return;
    QV_INFO(logCategory, "new message in the queue");
    if (!queue.Push(message))
        QV_WARNING(logCategory, "queue full, oldest message dropped");
}
