// The audit trail of who did what. Any module reports an event from any thread; the application turns it into a stored line.
//
//     AuditLog(AuditEvent::UserStartStream, {user, streamName, "http", kAuditNow});
#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

// With the arguments of each, in order. Times are UTC FILETIMEs.
enum class AuditEvent : int32_t
{
    SystemStarted = 1,
    SystemStopped = 2,
    SystemExportLog = 3,        // from time, to time
    SystemExportStreams = 4,    // streams, from time, to time
    SystemDeleteFile = 5,       // file
    UserConnected = 101,        // user, address
    UserDisconnected = 102,     // user
    UserStartStream = 103,      // user, stream, protocol, time or kAuditNow
    UserStopStream = 104,       // user, stream, time or kAuditNow
    UserReadData = 105,         // user, stream, time or kAuditNow
    UserReadEventGraph = 106,   // user, stream, from time, to time
    UserExportImage = 107,      // user, stream, time or kAuditNow
    UserExportStreams = 108,    // user, streams, from time, to time
    UserExportFile = 109,       // user, file
    UserDeleteFile = 110,       // user, file
    UserPTZ = 111,              // user, camera
    UserWriteIO = 112,          // user, point, value
    UserReadIO = 113,           // user, point
    UserPTZPreset = 114,        // user, camera, preset
    UserPTZGuardTour = 115,     // user, camera, tour
    StreamStarted = 201,        // stream
    StreamStopped = 202,        // stream
    StreamConnected = 203,      // stream
    StreamDisconnected = 204,   // stream
    AlarmEnabled = 301,         // alarm
    AlarmDisabled = 302,        // alarm
    AlarmTriggered = 303,       // alarm
    NotificationReceived = 401, // notification, message
    NotificationSent = 402      // notification, message
};

inline constexpr uint64_t kAuditNow = ~uint64_t{0};

// A text, a time or a number. A text is only looked at, and is valid for the length of the call.
class CQVAuditArgument
{
public:
    CQVAuditArgument() = default;
    CQVAuditArgument(std::string_view text) : m_text(text) {}
    CQVAuditArgument(const std::string& text) : m_text(text) {}
    CQVAuditArgument(const char* text) : m_text(text ? text : "") {}
    CQVAuditArgument(std::integral auto timeOrNumber) : m_number(static_cast<int64_t>(timeOrNumber)) {}

    std::string_view GetText() const { return m_text; }
    uint64_t GetTime() const { return static_cast<uint64_t>(m_number); }
    int64_t GetNumber() const { return m_number; }

private:
    std::string_view m_text;
    int64_t m_number = 0;
};

using AuditArguments = std::initializer_list<CQVAuditArgument>;

// Hands the event to the application object; does nothing without one.
void AuditLog(AuditEvent event, AuditArguments arguments = {});
