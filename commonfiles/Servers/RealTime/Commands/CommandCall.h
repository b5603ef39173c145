// One request while its handler runs: the command data to read, the session, and the reply data to write. It lives on the stack
// of the connection's thread. A field that lies beyond the data reads as its default.
#pragma once

#include "Bubble/Typed/QVBubbleControl.h"
#include "Servers/RealTime/Protocol.h"
#include "Servers/RealTime/QVContext.h"
#include "System/Buffer/ByteIO.h"
#include "System/Log.h"

class CQVMask;

namespace realtime
{

class CommandCall
{
public:
    CommandCall(const TBubbleControl& request, ByteSpan data) : control(request), in(data), m_data(data) {}

    int32_t ReadInt(int32_t fallback);
    Form ReadForm(Form fallback) { return static_cast<Form>(ReadInt(static_cast<int32_t>(fallback))); }
    CQVMask ReadMask();
    CQVGUID ReadLoneGUID(); // of a command that has no other argument; also writes its log line

    // Both refuse a length or a count that the data cannot hold: they give nothing, and IsMalformed becomes true.
    std::string ReadText(); // up to its first NUL
    size_t ReadCount(size_t itemSize);
    bool IsMalformed() const { return m_malformed; }

    void WriteText(std::string_view text) { out.U32(text.size()).Text(text); }

    bool Allows(Right right, CQVGUID object) const { return session->GetUser().HasRight(object, right); }
    const std::string& GetUserName() const { return session->GetUserName(); }
    std::string GetName() const { return std::string(CQVBubbleControl::GetCommandName(control.command)); }

    TBubbleControl control;                // echoed in the reply as the handler leaves it
    CQVRealTimeServer::SessionPtr session; // set for every command that needs one
    ByteReader in;
    CQVBuffer reply; // what follows the status
    ByteWriter out{reply};

private:
    ByteSpan m_data;
    bool m_malformed = false;
};

std::string FormatCommandDate(uint64_t time);

} // namespace realtime

// Writes "command <name> (<arguments>)" to the diagnostic log.
#define QV_LOG_COMMAND(call, format, ...)                                                                                        \
    QV_DEBUG(realtime::kLogCategory, "command %s (" format ")", (call).GetName().c_str() __VA_OPT__(, ) __VA_ARGS__)
