// What managed applications say about themselves, and how their messages are read; docs/monitor-protocols.md has the bytes.
// Plain values and re-entrant functions. A field that a message leaves out is 0 or empty.
#pragma once

#include "monitor/commonfiles/System/QVDateTime.h"
#include "monitor/commonfiles/System/QVObject.h"
#include "monitor/commonfiles/System/QVVersion.h"

#include <array>

namespace Monitor
{

struct TApp
{
    bool identified = false;
    uint32_t processid = 0;
    uint32_t sessionid = 0; // the user's id
    uint32_t id = 0;
    int32_t brand = 0;
    std::string name;
    CQVVersion version;
    std::string arch;
    std::string path;
    int32_t monitor = 0; // 0: neither polled nor terminated, and most of its alerts are dropped

    uint32_t owner = 0; // the user on whose word the monitor knows it; from the kernel, never from a message

    std::string GetTitle() const { return name + ' ' + version.ToString(); }
};

struct TAppStream
{
    static constexpr int32_t kNoConnection = -1; // of status2
    static constexpr int32_t kConnected = 2;     // 0 is disconnected, 1 connecting

    TGuid parent; // its device
    TGuid guid;
    std::string type;
    std::string name;
    std::string device;
    std::string host;
    uint32_t input = 0;
    uint32_t input2 = 0;
    uint32_t output = 0;
    uint32_t output2 = 0;
    int32_t status = 0;
    int32_t status2 = 0;
};

// What disks and stores both report about writing.
struct TWriteFigures
{
    uint32_t workload = 0;
    uint32_t datalost = 0;
    uint32_t writeerror = 0;
    std::array<uint32_t, 2> reserved{};
    uint32_t input = 0;
    uint32_t output = 0;
};

struct TAppDisk : TWriteFigures
{
    std::string path; // a mount point
    uint64_t size = 0;
    uint64_t usage = 0;
    uint64_t tovuUsage = 0;
    uint64_t reservedSize = 0;
    uint32_t retentionerror = 0;
    uint32_t regulationerror = 0;
};

struct TAppStore : TWriteFigures
{
    TGuid guid;
    TGuid parent;
    TGuid link;
    std::string path;
    uint64_t usage = 0;
    FileTime begin = 0;
    FileTime end = 0;
};

// Of the machine, or of one application.
struct TMemory
{
    struct TUse
    {
        uint64_t used = 0;
        uint64_t total = 0;

        double GetPercent() const { return static_cast<double>(used) * 100 / static_cast<double>(total); } // total is not 0
    };

    TUse physical;
    TUse pageFile;
    TUse virtualMemory;
};

struct TAppMemory : TMemory
{
    uint64_t objects = 0;
    uint64_t allocated = 0;
    uint64_t peak = 0;
    uint64_t maximum = 0;
    uint32_t reserved = 0;
};

struct TAppBandwidth
{
    struct TFlow
    {
        uint32_t input = 0;
        uint32_t output = 0;
    };

    TFlow devices;
    TFlow servers;
    TFlow disks;
};

// In the order of their priority.
enum class Poll
{
    Ping,
    Cpu,
    Memory,
    Bandwidth,
    Streams,
    Disks,
    Stores
};

inline constexpr size_t kPollCount = 7;

int64_t GetPollPeriodMs(Poll poll);
int GetPollLayout(Poll poll, CQVVersion version);  // from 1: newer applications answer in richer layouts
std::string GetPollCommand(Poll poll, int layout); // "stores", "stores2", ...

TApp ReadDescriptor(std::string_view bytes);                // of the command pipe
TApp ReadIdentification(std::string_view body, TApp known); // absent fields stay as in `known`

bool IsGoodPing(std::string_view body);
int32_t ReadCpu(std::string_view body);
TAppMemory ReadMemory(std::string_view body, int layout);
TAppBandwidth ReadBandwidth(std::string_view body);

// A list ends with its body, whatever its count says.
CQVVector<TAppStream> ReadStreams(std::string_view body, int layout);
CQVVector<TAppDisk> ReadDisks(std::string_view body, int layout);
CQVVector<TAppStore> ReadStores(std::string_view body, int layout);

} // namespace Monitor
