// How the mail and SMS senders take a message in. Any thread may call it. A message that a full queue drops is noted by its
// subject, for the sender to report once its queue has room.
#pragma once

#include "Network/Protocols/Mail/QVMessage.h"
#include "System/Containers/QVFifo.h"
#include "System/Log.h"
#include "System/QVQueueOverflow.h"

// Empties the queue at a stop, giving the subjects of what it held.
inline std::vector<std::string> TakeSubjects(CQVFifo<CQVMessage>& queue)
{
    std::vector<std::string> subjects;
    for (const CQVMessage& message : queue.PopAll())
        subjects.push_back(message.GetSubject());
    return subjects;
}

inline void QueueCopy(CQVFifo<CQVMessage>& queue, const CQVMessage& message, std::string_view logCategory,
                      CQVQueueOverflow& overflow)
{
    if (message.GetReceivers().empty())
        return;
    QV_INFO(logCategory, "new message in the queue");
    if (const std::optional<CQVMessage> dropped = queue.PushDroppingOldest(message))
        overflow.Note(dropped->GetSubject());
}
