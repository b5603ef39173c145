// What the observer knows of one managed application. A plain value, under the observer's lock.
#pragma once

#include "monitor/Applications/QVMessages.h"
#include "monitor/Observer/QVTriggers.h"

#include <utility>

namespace Monitor
{

enum class AppState
{
    Idle,  // known, not loaded
    Ready, // loaded, not running
    Run,
    Terminate,
    Wait,
    Restart
};

// Who started or stopped an application.
enum class Origin
{
    StartedByHand,
    StartedBySystem,
    StartedFromCloud,
    StartedByMonitor,
    StoppedByHand,
    StoppedBySystem,
    StoppedFromCloud,
    StoppedByMonitor,
    Crashed // its link has ended
};

// The latest sample of something, and the one before.
template <typename T>
struct TSampled
{
    T current{};
    T previous{};

    void Keep(T sample) { previous = std::exchange(current, std::move(sample)); }
};

// A device seen in the streams.
struct TDevice
{
    TGuid guid;
    std::string device;
    std::string host;
    CQVTimeout timer;       // until it counts as unreachable
    bool connected = false; // has ever been
    bool disconnectAlerted = false;
    bool unreachableAlerted = false;
};

// Forgotten at every start and stop. The devices and the conditions are made from the first list, and go by position.
struct TAppFigures
{
    TSampled<int32_t> cpu;
    TSampled<TAppMemory> memory;
    TSampled<TAppBandwidth> bandwidth;
    TSampled<CQVVector<TAppStream>> streams;
    TSampled<CQVVector<TAppStore>> stores;
    TSampled<CQVVector<TAppDisk>> disks;
    CQVVector<TDevice> devices;
    CQVVector<CQVTimeCondition> dataLostConditions;
    CQVVector<CQVTimeCondition> retentionConditions;
    CQVVector<CQVTimeCondition> regulationConditions;
};

struct CQVAppStat : TAppFigures
{
    TApp app;
    bool claimed = false; // one that comes from the register is nobody's until an application speaks for it
    AppState state = AppState::Idle;
    FileTime timeStart = 0;
    FileTime timePing = 0;
    std::optional<CQVTimeout> noVideoTimer; // while a connected video stream brings nothing
    bool noVideoAlerted = false;
    CQVTimeout lifeSignalTimer;
    CQVTimeout dailyTimer;

    void Reset() { static_cast<TAppFigures&>(*this) = {}; }

    const char* GetStateName() const
    {
        constexpr std::array kNames{"idle", "ready", "run", "terminate", "wait", "restart"};
        return kNames[static_cast<size_t>(state)];
    }
};

} // namespace Monitor
