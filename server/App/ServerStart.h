// How a start of the server ends, and how it shows its progress. Its callbacks run on the thread that starts or stops the server.
#pragma once

#include <functional>
#include <string>

// The numbers are the exit codes of a server that runs without a display.
enum class ServerError
{
    None,
    Storage,
    VisionV3Port,
    MobilePort,
    HttpPort,
    RealTimePort,
    NotificationPort,
    RtspPort
};

struct TServerStart
{
    ServerError error = ServerError::None;
    bool lacksPrivilege = false; // the port is free, but below 1024 and closed to this user
    uint16_t port = 0;           // the one that could not be had
    std::string holders;         // who holds it, as "name (pid N)", where that can be seen
    std::string advice;          // translated: why the settings are what they are, and what to do

    bool Succeeded() const { return error == ServerError::None; }
    std::string GetMessage() const; // translated; empty for a success
};

// Either may be empty. Both are called on the thread that starts or stops the server.
struct TServerProgress
{
    static constexpr int kStageCount = 6;

    std::function<void(int stagesDone)> onPosition;
    std::function<void(const std::string& text)> onStatus; // the text is translated
};
