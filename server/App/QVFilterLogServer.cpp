#include "App/QVFilterLogServer.h"

#include "System/App/QVApp.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"

namespace
{

// A placeholder is '%', a letter and the argument's place: s a text, p a text in parentheses unless it is empty, t a time,
// d a number; a is the application's name and version.
struct TWording
{
    AuditEvent event;
    std::string_view pattern;
};

constexpr TWording kWordings[] = {{AuditEvent::SystemStarted, "System '%a0' started"},
                                  {AuditEvent::SystemStopped, "System '%a0' stopped"},
                                  {AuditEvent::SystemExportLog, "System export log from %t0 to %t1"},
                                  {AuditEvent::SystemExportStreams, "System export streams '%s0' from %t1 to %t2"},
                                  {AuditEvent::SystemDeleteFile, "System delete file '%s0'"},
                                  {AuditEvent::UserConnected, "Network connection user '%s0' from '%s1'"},
                                  {AuditEvent::UserDisconnected, "Network disconnection user '%s0'"},
                                  {AuditEvent::UserStartStream, "Network user '%s0' start stream '%s1' %p2from %t3"},
                                  {AuditEvent::UserStopStream, "Network user '%s0' stop stream '%s1' to %t2"},
                                  {AuditEvent::UserReadData, "Network user '%s0' read data '%s1' at %t2"},
                                  {AuditEvent::UserReadEventGraph, "Network user '%s0' read event graph '%s1' from %t2 to %t3"},
                                  {AuditEvent::UserExportImage, "Network user '%s0' export image '%s1' at %t2"},
                                  {AuditEvent::UserExportStreams, "Network user '%s0' export streams '%s1' from %t2 to %t3"},
                                  {AuditEvent::UserExportFile, "Network user '%s0' export file '%s1'"},
                                  {AuditEvent::UserDeleteFile, "Network user '%s0' delete file '%s1'"},
                                  {AuditEvent::UserPTZ, "Network user '%s0' PTZ '%s1'"},
                                  {AuditEvent::UserWriteIO, "Network user '%s0' write i/o '%s1' to '%d2'"},
                                  {AuditEvent::UserReadIO, "Network user '%s0' read i/o '%s1'"},
                                  {AuditEvent::UserPTZPreset, "Network user '%s0' PTZ preset '%s2' on '%s1'"},
                                  {AuditEvent::UserPTZGuardTour, "Network user '%s0' PTZ guardtour '%s2' on '%s1'"},
                                  {AuditEvent::StreamStarted, "Stream '%s0' started"},
                                  {AuditEvent::StreamStopped, "Stream '%s0' stopped"},
                                  {AuditEvent::StreamConnected, "Stream '%s0' connected"},
                                  {AuditEvent::StreamDisconnected, "Stream '%s0' disconnected"},
                                  {AuditEvent::AlarmEnabled, "Alarm '%s0' enabled"},
                                  {AuditEvent::AlarmDisabled, "Alarm '%s0' disabled"},
                                  {AuditEvent::AlarmTriggered, "Alarm '%s0' triggered"},
                                  {AuditEvent::NotificationReceived, "Notification '%s0' received with message '%s1'"},
                                  {AuditEvent::NotificationSent, "Notification '%s0' sended with message '%s1'"}};

std::string Expand(char form, const CQVAuditArgument& argument)
{
    const std::string text(argument.GetText());
    const uint64_t time = argument.GetTime();
    switch (form)
    {
    case 'p': return text.empty() ? text : "(" + text + ") ";
    case 't': return FormatDateTime(time == kAuditNow ? GetCurrentFileTime() : time, kDateSlashedMs, kInLocalTime);
    case 'd': return FormatInt64(argument.GetNumber());
    case 'a': return GetApp() ? GetApp()->GetName() + " V" + GetApp()->GetVersion().ToString() : "";
    default: return text;
    }
}

} // namespace

void CQVFilterLogServer::AuditLog(AuditEvent event, AuditArguments arguments)
{
    const auto wording = std::ranges::find(kWordings, event, &TWording::event);
    if (wording == std::end(kWordings))
        return;

    std::string line;
    std::string_view rest = wording->pattern;
    for (size_t at; (at = rest.find('%')) != std::string_view::npos; rest.remove_prefix(at + 3))
    {
        const size_t place = rest[at + 2] - '0';
        line += rest.substr(0, at);
        line += Expand(rest[at + 1], place < arguments.size() ? arguments.begin()[place] : CQVAuditArgument());
    }
    AddLog(static_cast<int32_t>(event), line += rest);
}
