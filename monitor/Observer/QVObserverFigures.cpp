// The checks on what managed applications report about their streams, stores and disks.
#include "monitor/Observer/QVObserver.h"

namespace Monitor
{
namespace
{

constexpr int64_t kNoVideoMs = 300'000;
constexpr int32_t kNoVideoCrashCode = 1;
constexpr char kUnitSeparator = '\x1F';

bool IsConnectedVideo(const TAppStream& stream)
{
    return stream.type == "video" && stream.status == TAppStream::kConnected;
}

bool HasDropped(int32_t before, int32_t now)
{
    return before == TAppStream::kConnected && now != TAppStream::kConnected;
}

CQVVector<TDevice> ListDevices(const CQVVector<TAppStream>& streams, int64_t unreachableMs)
{
    CQVVector<TDevice> devices;
    for (const TAppStream& stream : streams)
        if (std::ranges::find(devices, stream.parent, &TDevice::guid) == devices.end())
            devices.push_back({stream.parent, stream.device, stream.host, CQVTimeout(unreachableMs)});
    return devices;
}

// The host, the model, and the names of the streams of the most telling kind that the device has.
std::string GetDeviceDescription(const CQVAppStat& stat, const TDevice& device)
{
    std::string names;
    for (const char* type : {"video", "audio-in", "audio-out", "io", "control-panel"})
    {
        for (const TAppStream& stream : stat.streams.current)
            if (stream.parent == device.guid && stream.type == type)
                names += stream.name + kUnitSeparator;
        if (!names.empty())
            break;
    }
    return device.host + kUnitSeparator + device.device + kUnitSeparator + names;
}

std::string GetStreamName(const CQVAppStat& stat, const TGuid& guid)
{
    const auto stream = std::ranges::find(stat.streams.current, guid, &TAppStream::guid);
    return stream == stat.streams.current.end() ? std::string() : stream->name;
}

// How many positions both lists have.
template <typename T>
size_t CountCompared(const TSampled<CQVVector<T>>& list)
{
    return std::min(list.current.size(), list.previous.size());
}

void MakeConditions(CQVVector<CQVTimeCondition>& conditions, size_t count, CQVParams::TConditionTimes times)
{
    if (conditions.empty())
        conditions.assign(count, CQVTimeCondition(times));
}

} // namespace

void CQVObserver::UpdatePing(const TApp& app)
{
    const CQVAutoMutex guard(m_lock);
    if (CQVAppStat* const stat = FindAppStat(app))
        stat->timePing = GetSystemFileTime();
}

void CQVObserver::UpdateCpu(const TApp& app, int32_t load)
{
    const CQVAutoMutex guard(m_lock);
    if (CQVAppStat* const stat = FindAppStat(app))
        stat->cpu.Keep(load);
}

void CQVObserver::UpdateMemory(const TApp& app, const TAppMemory& memory)
{
    const CQVAutoMutex guard(m_lock);
    if (CQVAppStat* const stat = FindAppStat(app))
        stat->memory.Keep(memory);
}

// An application whose cameras are connected but bring nothing for five minutes on end is stuck. That is said once.
void CQVObserver::UpdateBandwidth(const TApp& app, const TAppBandwidth& bandwidth)
{
    const CQVAutoMutex guard(m_lock);
    CQVAppStat* const stat = FindAppStat(app);
    if (!stat)
        return;
    stat->bandwidth.Keep(bandwidth);
    if (bandwidth.devices.input != 0 || std::ranges::none_of(stat->streams.current, IsConnectedVideo))
        stat->noVideoTimer.reset();
    else if (!stat->noVideoTimer)
        stat->noVideoTimer.emplace(kNoVideoMs);
    else if (stat->noVideoTimer->IsExpired() && !std::exchange(stat->noVideoAlerted, true))
        AddAlert(stat->app, {.code = AlertCode::Crash, .code_2 = kNoVideoCrashCode});
}

void CQVObserver::UpdateStreams(const TApp& app, CQVVector<TAppStream> streams)
{
    const CQVAutoMutex guard(m_lock);
    CQVAppStat* const stat = FindAppStat(app);
    if (!stat)
        return;
    stat->streams.Keep(std::move(streams));
    if (stat->devices.empty())
        stat->devices = ListDevices(stat->streams.current, m_params.timeDeviceUnreachable);
    for (TDevice& device : stat->devices)
        CheckDevice(*stat, device);
    CheckStreamConnections(*stat);
}

void CQVObserver::CheckDevice(CQVAppStat& stat, TDevice& device)
{
    const auto connectsIt = [&](const TAppStream& stream) {
        return stream.parent == device.guid &&
               (stream.status == TAppStream::kConnected || stream.status2 == TAppStream::kConnected);
    };
    const auto raise = [&](AlertCode code) {
        AddAlert(stat.app, {.code = code, .value = GetDeviceDescription(stat, device), .guid = device.guid.ToString()});
    };

    if (std::ranges::any_of(stat.streams.current, connectsIt))
    {
        device.connected = true;
        device.disconnectAlerted = false;
        return;
    }
    if (device.connected && !std::exchange(device.disconnectAlerted, true))
    {
        raise(AlertCode::DeviceDisconnected);
        device.unreachableAlerted = false;
        device.timer.Restart();
    }
    if (device.timer.IsExpired() && !std::exchange(device.unreachableAlerted, true))
        raise(AlertCode::DeviceUnreachable);
}

// These go to the journal only.
void CQVObserver::CheckStreamConnections(const CQVAppStat& stat)
{
    for (size_t i = 0; i < CountCompared(stat.streams); ++i)
    {
        const TAppStream& before = stat.streams.previous[i];
        const TAppStream& now = stat.streams.current[i];
        const auto note = [&](const char* connection) {
            const TAlert line{.code = AlertCode::StreamDisconnected, .value = now.name + connection + now.host};
            m_journal.Add(stat.app.processid, line.GetJournalText(stat.app));
        };
        if (HasDropped(before.status, now.status) && stat.app.monitor != 0)
            note(" (1) : ");
        if (HasDropped(before.status2, now.status2))
            note(" (2) : ");
    }
}

void CQVObserver::UpdateStores(const TApp& app, CQVVector<TAppStore> stores)
{
    const CQVAutoMutex guard(m_lock);
    CQVAppStat* const stat = FindAppStat(app);
    if (!stat)
        return;
    MakeConditions(stat->dataLostConditions, stores.size(), m_params.dataLost);
    stat->stores.Keep(std::move(stores));
    for (size_t i = 0; i < std::min(CountCompared(stat->stores), stat->dataLostConditions.size()); ++i)
        if (const TAppStore& store = stat->stores.current[i]; stat->dataLostConditions[i].Update(store.datalost != 0))
            AddAlert(stat->app,
                     {.code = AlertCode::DataLost, .value = GetStreamName(*stat, store.guid), .guid = store.guid.ToString()});
}

void CQVObserver::UpdateDisks(const TApp& app, CQVVector<TAppDisk> disks)
{
    const CQVAutoMutex guard(m_lock);
    CQVAppStat* const stat = FindAppStat(app);
    if (!stat)
        return;
    MakeConditions(stat->retentionConditions, disks.size(), m_params.recording);
    MakeConditions(stat->regulationConditions, disks.size(), m_params.recording);
    stat->disks.Keep(std::move(disks));
    for (size_t i = 0; i < std::min(CountCompared(stat->disks), stat->retentionConditions.size()); ++i)
    {
        const TAppDisk& disk = stat->disks.current[i];
        if (stat->disks.previous[i].writeerror == 0 && disk.writeerror != 0)
            AddAlert(stat->app, {.code = AlertCode::WriteError, .value = disk.path});
        if (stat->retentionConditions[i].Update(disk.retentionerror != 0))
            AddAlert(stat->app, {.code = AlertCode::RetentionError, .value = disk.path});
        if (stat->regulationConditions[i].Update(disk.regulationerror != 0))
            AddAlert(stat->app, {.code = AlertCode::RegulationError, .value = disk.path});
    }
}

} // namespace Monitor
