// How busy the processors are and how full the memory is. Any thread may call these.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace platform
{

// Scheduler ticks so far, over all processors. Only differences mean anything.
struct CpuTimes
{
    uint64_t total = 0;
    uint64_t idle = 0; // waiting for a disk is idle
    uint64_t process = 0;
};

// Both are shares of the whole machine, from 0 to 100.
struct CpuLoad
{
    double machinePercent = 0;
    double processPercent = 0;
};

struct MachineMemory
{
    uint64_t totalBytes = 0;
    uint64_t availableBytes = 0; // counts the caches that would be given up
    uint64_t swapTotalBytes = 0;
    uint64_t swapFreeBytes = 0;
};

struct ProcessUsage
{
    uint64_t residentBytes = 0;
    uint64_t peakResidentBytes = 0;
    uint64_t virtualBytes = 0;
    uint64_t swappedBytes = 0;
    uint64_t threads = 0;
};

unsigned GetProcessorCount();

// Since the machine started, suspends included.
uint64_t GetUptimeMs();

std::optional<CpuTimes> ReadCpuTimes();

// Nothing when no tick lies between the two.
std::optional<CpuLoad> GetCpuLoad(const CpuTimes& earlier, const CpuTimes& later);

std::optional<MachineMemory> ReadMachineMemory();
std::optional<ProcessUsage> ReadProcessUsage(uint32_t processId);

// From the text of /proc/stat; `process` is left at 0.
std::optional<CpuTimes> ParseCpuTimes(std::string_view stat);

} // namespace platform
