// The server-wide settings: the plain values of the branch "CONFIG". The application owns them, and they are changed only on its
// own thread, while the server is stopped.
#pragma once

#include <cstdint>
#include <string>

class SettingsArchive;

struct TListenerSettings
{
    bool active = false;
    uint16_t port = 0;
};

struct TServerSettings
{
    static constexpr int32_t kLeastFreeMegabytes = 10240;

    std::string title;

    std::string storagePath;
    bool useRescuePath = false;
    std::string rescuePath;
    int32_t freeMegabytesMin = kLeastFreeMegabytes;
    uint32_t retentionMinutes = 30 * 24 * 60; // 0 is no limit
    uint32_t sizeMegabytes = 0;               // for each stream; 0 is no limit

    TListenerSettings http{true, 80};
    TListenerSettings rtsp{false, 554};
    TListenerSettings realTime{true, 59999};
    TListenerSettings visionV3{false, 60000};
    TListenerSettings mobile{true, 60001};
    bool notificationActive = false; // the TCP notification server keeps its port itself

    bool startWithSession = true;
    bool useMonitor = true;
    bool checkUpdates = true;
    bool saveMemory = false; // PRIVILEGE_USE_CPU: spend processor time to keep fewer pictures

    bool displayWizard = true;
    bool wizardDefinesAddress = true;
    std::string wizardStartAddress;
    bool wizardDefinesPassword = true;

    std::string autoSavePath; // only kept

    // With the cursor on "CONFIG", the application's branch. A missing key keeps its value.
    void Exchange(SettingsArchive& archive);
};
