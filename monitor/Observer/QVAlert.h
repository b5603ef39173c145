// An alert: one line in the journal and one record for the management service. A plain value.
#pragma once

#include "monitor/Applications/QVMessages.h"

namespace Monitor
{

enum class AlertType
{
    Event,
    Cyclic
};

enum class AlertCode
{
    // Cyclic.
    LifeSignal = 1,
    MachineInformation = 3,

    // Events of the machine, raised once for each managed application.
    Reboot = 1,
    CpuOverload = 2,
    MemoryOverload = 3,
    Temperature = 4,
    Smart = 5,
    Clock = 6,

    // Events of one application.
    Start = 1000,
    Stop = 1001,
    Crash = 1002,
    DataLost = 1003,
    DeviceDisconnected = 1004,
    StreamDisconnected = 1005,
    WriteError = 1006,
    StartBySystem = 1008,
    StartByMonitor = 1009,
    RetentionError = 1010,
    DeviceUnreachable = 1011,
    StopBySystem = 1012,
    StartByCloud = 1013,
    StopByCloud = 1014,
    RegulationError = 1015,
    NotTerminated = 1016
};

struct TMachineInformation
{
    std::string p1; // the application's directory, scrambled
    std::string p2; // the machine's id, scrambled
    CQVVector<std::string> mac;
};

struct TAlert
{
    static constexpr int32_t kNoSecondCode = -1;

    // Given by whoever raises it.
    AlertCode code{};
    AlertType type = AlertType::Event;
    std::string value;
    std::string guid;
    int32_t code_2 = kNoSecondCode;
    TMachineInformation machine_information;

    // Filled by the observer.
    uint32_t id_app = 0;
    uint32_t id_brand = 0;
    std::string app_arch;
    std::string version;
    FileTime date = 0;

    const char* GetTypeName() const { return type == AlertType::Cyclic ? "cyclic" : "event"; }
    std::string GetJournalText(const TApp& app) const; // empty for an alert that has none
};

} // namespace Monitor
