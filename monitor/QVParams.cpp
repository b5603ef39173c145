#include "monitor/QVParams.h"

#include "monitor/commonfiles/System/IO/QVFile.h"
#include "monitor/commonfiles/System/IO/QVPath.h"
#include "monitor/commonfiles/System/QVLog.h"
#include "monitor/commonfiles/Text/QVIni.h"
#include "monitor/commonfiles/Text/QVText.h"
#include "platform/File.h"

#include <algorithm>
#include <variant>

namespace Monitor
{
namespace
{

struct TSetting
{
    const char* section;
    const char* key;
    std::variant<uint16_t*, int32_t*, int64_t*, std::string*> field; // a port, a number, a time or a text
};

// In the order of the file.
std::vector<TSetting> ConfigSettings(CQVParams& p)
{
    return {
        {"config", "port", &p.port},
        {"config", "allowed-origins", &p.allowedOrigins},
        {"config", "max-connections", &p.maxConnections},
        {"config", "max-connections-per-address", &p.maxConnectionsPerAddress},
        {"ntp", "enabled", &p.ntpEnabled},
        {"ntp", "address", &p.ntpAddress},
        {"ntp", "port", &p.ntpPort},
        {"ntp", "period", &p.ntpPeriod},
        {"ntp", "offset", &p.ntpOffset},
        {"parameters", "time-watchdog", &p.timeWatchdog},
        {"parameters", "time-terminate-app", &p.timeTerminateApp},
        {"parameters", "time-restart-app", &p.timeRestartApp},
        {"parameters", "time-keep-alert", &p.timeKeepAlert},
        {"parameters", "time-device-unreachable", &p.timeDeviceUnreachable},
        {"parameters", "threshold-cpu", &p.thresholdCpu},
        {"parameters", "threshold-memory", &p.thresholdMemory},
        {"parameters", "threshold-low-temp-down", &p.thresholdLowTempDown},
        {"parameters", "threshold-low-temp-up", &p.thresholdLowTempUp},
        {"parameters", "threshold-high-temp-down", &p.thresholdHighTempDown},
        {"parameters", "threshold-high-temp-up", &p.thresholdHighTempUp},
        {"parameters", "recording-t1", &p.recording.t1},
        {"parameters", "recording-t2", &p.recording.t2},
        {"parameters", "datalost-t1", &p.dataLost.t1},
        {"parameters", "datalost-t2", &p.dataLost.t2},
        {"parameters", "memory-t1", &p.memory.t1},
        {"parameters", "memory-t2", &p.memory.t2},
        {"parameters", "cpu-t1", &p.cpu.t1},
        {"parameters", "cpu-t2", &p.cpu.t2},
    };
}

std::vector<TSetting> SetupSettings(CQVParams& p)
{
    return {
        {"Manager", "Host", &p.managerHost},
        {"Manager", "Port", &p.managerPort},
        {"Manager", "CAFile", &p.managerCAFile},
        {"Clock", "Helper", &p.clockHelper},
    };
}

// A port out of range and a negative time keep their defaults; a port says so.
struct TReader
{
    const std::string& text;
    const char* key;

    void operator()(std::string* field) const { *field = text; }
    void operator()(int32_t* field) const { *field = ParseInt(text); }

    void operator()(uint16_t* port) const
    {
        if (const int64_t number = ParseInt64(text); number > 0 && number <= UINT16_MAX)
            *port = static_cast<uint16_t>(number);
        else
            LogError("config", "setting '%s' is no port : '%s', %u applies", key, text.c_str(), *port);
    }

    void operator()(int64_t* milliseconds) const
    {
        constexpr int64_t kLongestSeconds = UINT32_MAX; // 136 years, which still fit in 100 ns units
        if (const int64_t seconds = ParseInt64(text); seconds >= 0)
            *milliseconds = std::min(seconds, kLongestSeconds) * 1000;
    }
};

struct TWriter
{
    std::string operator()(std::string* field) const { return *field; }
    std::string operator()(int32_t* field) const { return IntToString(*field); }
    std::string operator()(uint16_t* port) const { return UShortToString(*port); }
    std::string operator()(int64_t* milliseconds) const { return Int64ToString(*milliseconds / 1000); }
};

void Read(CQVIni& ini, const std::vector<TSetting>& settings)
{
    for (const TSetting& setting : settings)
        if (const auto text = ini.SelectSection(setting.section) ? ini.GetValue(setting.key) : std::nullopt)
            std::visit(TReader{*text, setting.key}, setting.field);
}

void Write(CQVIni& ini, const std::vector<TSetting>& settings)
{
    for (const TSetting& setting : settings)
    {
        if (!ini.SelectSection(setting.section))
            ini.AddSection(setting.section);
        ini.AddValue(setting.key, std::visit(TWriter{}, setting.field));
    }
    ini.Save();
}

// Only a regular file is read: a FIFO would hold the start until somebody wrote into it.
bool IsRegularOrMissing(const std::string& path)
{
    platform::File file;
    if (file.Open(platform::NativeString(path), {.regularOnly = true}) || platform::LastError() != EINVAL)
        return true;
    LogError("config", "settings file '%s' refused : it is no regular file, the defaults apply", path.c_str());
    return false;
}

} // namespace

bool CQVParams::Load(const std::string& path)
{
    if (!IsRegularOrMissing(path))
        return false;
    CQVIni ini;
    const bool loaded = ini.Load(path);
    if (loaded)
        Read(ini, ConfigSettings(*this));
    else if (!CQVFile::Exists(path))
        Write(ini, ConfigSettings(*this));
    return loaded;
}

void CQVParams::LoadSetup(const std::string& path)
{
    clockHelper = "tovumonitor-clock";
    if (CQVIni ini; CQVFile::Exists(path) && IsRegularOrMissing(path) && ini.Load(path))
        Read(ini, SetupSettings(*this));
    for (std::string* file : {&managerCAFile, &clockHelper})
        if (!file->empty() && !file->starts_with('/'))
            file->insert(0, GetDirectoryPart(path));
}

} // namespace Monitor
