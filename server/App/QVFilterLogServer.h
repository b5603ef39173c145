// The audit log: words each event as one English line, which is recorded like a stream, and shown in the window's language. The
// application owns the one instance and forwards every event to it, on the thread that raised it.
#pragma once

#include "Bubble/Filters/QVBubbleFilterLog.h"

class CQVFilterLogServer : public CQVBubbleFilterLog
{
public:
    void AuditLog(AuditEvent event, AuditArguments arguments) override; // an unknown event leaves no line

    // A stored line in the current language; a line of no event that this log words, unchanged.
    static std::string ShowLine(std::string_view stored);
};
