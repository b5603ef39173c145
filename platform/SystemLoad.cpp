#include "platform/SystemLoad.h"

#include "platform/File.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <numeric>
#include <sstream>
#include <sys/times.h>
#include <unistd.h>

namespace platform
{
namespace
{

// A file of "Name:   123 kB" lines.
class Figures
{
public:
    explicit Figures(const std::string& text) : m_text('\n' + text) {}

    uint64_t Count(const std::string& name) const
    {
        const std::string label = '\n' + name + ':';
        const size_t found = m_text.find(label);
        return found == std::string::npos ? 0 : std::strtoull(m_text.c_str() + found + label.size(), nullptr, 10);
    }

    uint64_t Bytes(const std::string& name) const { return Count(name) * 1024; }

private:
    std::string m_text;
};

// The kernel's idle count can step back a little.
uint64_t Growth(uint64_t earlier, uint64_t later)
{
    return later > earlier ? later - earlier : 0;
}

} // namespace

unsigned GetProcessorCount()
{
    return static_cast<unsigned>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

uint64_t GetUptimeMs()
{
    timespec uptime{};
    clock_gettime(CLOCK_BOOTTIME, &uptime);
    return static_cast<uint64_t>(uptime.tv_sec * 1000 + uptime.tv_nsec / 1'000'000);
}

std::optional<CpuTimes> ParseCpuTimes(std::string_view stat)
{
    // The guest columns that follow these are already counted in the first two.
    enum Column
    {
        kUser,
        kNice,
        kSystem,
        kIdle,
        kDiskWait,
        kInterrupts,
        kSoftInterrupts,
        kStolen,
        kColumnCount
    };

    std::istringstream line{std::string(stat.substr(0, stat.find('\n')))};
    std::string label;
    std::array<uint64_t, kColumnCount> ticks{};
    line >> label;
    for (uint64_t& column : ticks)
        line >> column;
    if (!line || label != "cpu")
        return std::nullopt;
    return CpuTimes{.total = std::reduce(ticks.begin(), ticks.end()), .idle = ticks[kIdle] + ticks[kDiskWait]};
}

std::optional<CpuTimes> ReadCpuTimes()
{
    auto result = ParseCpuTimes(ReadWholeFile(NativeString("/proc/stat")).value_or(""));
    if (result)
    {
        tms own{};
        times(&own);
        result->process = static_cast<uint64_t>(own.tms_utime + own.tms_stime);
    }
    return result;
}

std::optional<CpuLoad> GetCpuLoad(const CpuTimes& earlier, const CpuTimes& later)
{
    const uint64_t total = Growth(earlier.total, later.total);
    if (total == 0)
        return std::nullopt;
    const auto percent = [total](uint64_t part) {
        return 100.0 * static_cast<double>(std::min(part, total)) / static_cast<double>(total);
    };
    const uint64_t idle = std::min(Growth(earlier.idle, later.idle), total);
    return CpuLoad{percent(total - idle), percent(Growth(earlier.process, later.process))};
}

std::optional<MachineMemory> ReadMachineMemory()
{
    const auto text = ReadWholeFile(NativeString("/proc/meminfo"));
    if (!text)
        return std::nullopt;
    const Figures figures(*text);
    return MachineMemory{figures.Bytes("MemTotal"), figures.Bytes("MemAvailable"), figures.Bytes("SwapTotal"),
                         figures.Bytes("SwapFree")};
}

std::optional<ProcessUsage> ReadProcessUsage(uint32_t processId)
{
    const auto text = ReadWholeFile(NativeString("/proc/" + std::to_string(processId) + "/status"));
    if (!text)
        return std::nullopt;
    const Figures figures(*text);
    return ProcessUsage{figures.Bytes("VmRSS"), figures.Bytes("VmHWM"), figures.Bytes("VmSize"), figures.Bytes("VmSwap"),
                        figures.Count("Threads")};
}

} // namespace platform
