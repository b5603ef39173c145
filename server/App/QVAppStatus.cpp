/*
 * Samples the server's figures turn by turn on its own thread and publishes each group in a locked
 * holder of its own, from which other threads take copies. Prepare must come before Start: it
 * binds the application, clears the last run's figures and lists the streams to watch. Step then
 * refreshes rates and stream states at every turn, and memory, disks and the usage log at longer
 * periods. Disk faults are also gathered apart, where they stay until somebody asks for them.
 */
#include "App/QVAppStatus.h"

#include "App/AppModules.h"
#include "App/QVMyApp.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "System/QVMemory.h"
#include "System/Text/Format.h"
#include "System/Text/PathText.h"
#include "platform/Disks.h"
#include "platform/Environment.h"
#include "platform/Heap.h"
#include "platform/SystemLoad.h"

namespace
{

constexpr uint32_t kPeriodMs = 1000;
constexpr uint32_t kRateWindowSeconds = 3;
constexpr uint64_t kDiskPeriodSeconds = 2;
constexpr uint64_t kMemoryPeriodSeconds = 5;
constexpr uint64_t kLogPeriodSeconds = 10;
constexpr uint64_t kTrimPeriodSeconds = 60;

std::string FormatSize(uint64_t value, std::string_view unit)
{
    return FormatByteSize(static_cast<float>(value), unit, 2);
}

// The reference holds only until the next disk is added to the same vector, since adding may move
// the elements. A disk added here has its path and default figures.
CQVAppStatus::TDisk& FindOrAddDisk(std::vector<CQVAppStatus::TDisk>& disks, const std::string& root)
{
    const auto found = std::ranges::find(disks, root, &CQVAppStatus::TDisk::path);
    return found == disks.end() ? disks.emplace_back(CQVAppStatus::TDisk{.path = root}) : *found;
}

} // namespace

// Rounds down: 3 of 8 gives 37. The product stays within 64 bits for parts up to about 184
// petabytes, and a part larger than the whole gives more than 100.
int GetPercentage(uint64_t part, uint64_t whole)
{
    return whole == 0 ? 0 : static_cast<int>(part * 100 / whole);
}

CQVAppStatus::CQVAppStatus()
{
    m_output.SetKeyword("system.default");
    m_thread.SetIdleTimeout(kPeriodMs);
}

void CQVAppStatus::Prepare(CQVMyApp& app)
{
    m_app = &app;
    // New accumulators, so that no traffic of the last run enters the first rates. SampleRates
    // uses them without a check, so they must exist before the thread starts.
    m_flows.emplace();
    m_rates.Set({});
    m_memory.Set({});
    m_disks.Set({});
    m_faults.Set({});
    // With the count at 0, the first turn of Step takes every sample and also writes the log,
    // because 0 is a multiple of every period.
    m_secondsRun = 0;
    CQVMemory::Instance().ResetPeaks();
    ListStreams();
}

// Takes down what stays fixed about each stream and keeps plain pointers for SampleStreams to
// follow. The streams must therefore outlive the thread's run, or the list must be built anew
// before it runs again.
void CQVAppStatus::ListStreams()
{
    std::vector<TInternalStreamState> streams;
    // The sound of an intercom call comes on the call's port.
    std::map<const CQVFluxBasic*, uint16_t> callPorts;
    for (const auto& device : m_app->GetDeviceList())
    {
        for (const auto& call : device->GetSIPList())
        {
            for (const CQVFluxBasic* sound :
                 {static_cast<const CQVFluxBasic*>(call->GetAudioIn()), static_cast<const CQVFluxBasic*>(call->GetSpeaker())})
                if (sound)
                    callPorts[sound] = call->GetPort();
        }
    }
    const auto add = [&](const CQVFluxBasic& stream, const char* kind, const std::string& codec, const CQVFluxBasic* second) {
        const CQVPeriphBasic& device = *stream.GetPeriph();
        const uint16_t webPort = device.GetShownPort(device.GetPort());
        // Matched by the address of the stream object: a sound that belongs to a call shows the
        // call's port, and everything else shows the web port.
        const auto call = callPorts.find(&stream);
        streams.push_back(
            {{device.GetGUID(), stream.GetGUID(), kind, stream.GetName(), device.GetDisplayName(), device.GetAddress(),
              call == callPorts.end() ? webPort : call->second, webPort, codec, device.GetShownPath()},
             &stream,
             second,
             codec});
    };
    // The second stream is looked up by the GUID of the first in the device's list 1. When there
    // is none, the pointer is null and SampleStreams leaves the second state empty.
    for (const CQVVideoBasic* video : m_app->GetVideoList())
        add(*video, "video", video->GetShownCodec(), video->GetPeriph()->GetVideoList(1)->FindByGUID(video->GetGUID()));
    for (const CQVAudioBasic* audio : m_app->GetAudioList())
        add(*audio, "audio-in", audio->GetShownCodec(), nullptr);
    for (const CQVAudioSpeakerBasic* speaker : m_app->GetAudioSpeakerList())
        add(*speaker, "audio-out", speaker->GetShownCodec(), nullptr);
    for (const CQVModuleIOBasic* module : m_app->GetModuleIOList())
        add(*module, "io", "-", nullptr);
    // Built aside and put in place at once, so that a reader does not meet a half-filled list.
    m_streams = std::move(streams);
}

void CQVAppStatus::Start()
{
    // Before the thread, whose first turn already logs the processor load.
    m_cpu.Start(kPeriodMs);
    m_thread.Start();
}

void CQVAppStatus::Stop()
{
    m_thread.Stop();
    m_cpu.Stop();
}

// Copies the public records alone, under the lock; the stream pointers stay inside.
std::vector<CQVAppStatus::TStreamState> CQVAppStatus::GetStreamStates() const
{
    std::vector<TStreamState> records;
    const auto streams = m_streams.Lock();
    for (const TInternalStreamState& stream : *streams)
        records.push_back(stream.record);
    return records;
}

// The periods are counted in turns, not on a clock. Turn 2 samples the disks, turn 5 the memory,
// and turn 10 both of them before it writes the log.
bool CQVAppStatus::Step()
{
    SampleRates();
    SampleStreams();
    if (m_secondsRun % kMemoryPeriodSeconds == 0)
        SampleMemory();
    if (m_secondsRun % kDiskPeriodSeconds == 0)
        SampleDisks();
    // After the samples, so that the log shows this turn's figures. The log period is a multiple
    // of the memory and disk periods, and must stay so for that to hold.
    if (m_secondsRun % kLogPeriodSeconds == 0)
        LogUsage();
    if (m_secondsRun % kTrimPeriodSeconds == 0)
        platform::TrimHeap();
    ++m_secondsRun;
    return false;
}

// Each source adds to one of three accumulators, which live on between turns because a rate is
// taken over the last 3 seconds. All the servers and notification clients share the same one.
void CQVAppStatus::SampleRates()
{
    auto& [devices, clients, disk] = *m_flows;
    m_app->GetDeviceList().CollectFlowStats(devices);
    m_app->GetHTTPServer().TransferFlowStat(clients);
    m_app->GetTCPNotifyServer().CollectFlowStat(clients);
    m_app->GetTCPNotifyClient().CollectFlowStats(clients);
    m_app->GetRealTimeServer().TransferFlowStat(clients);
    m_app->GetMobileServer().TransferFlowStat(clients);
    m_app->GetVisionServer().TransferFlowStat(clients);
    m_app->GetRTSPServer().TransferFlowStat(clients);
    m_app->GetStoreManager().CollectFlowStats(disk);
    // Filled by position, so the order must follow the fields of TRates. For the disk, what is
    // received is what is written, and what is sent is what is read.
    m_rates.Set({devices.GetReceiveRate(kRateWindowSeconds), devices.GetSendRate(kRateWindowSeconds),
                 clients.GetReceiveRate(kRateWindowSeconds), clients.GetSendRate(kRateWindowSeconds),
                 disk.GetReceiveRate(kRateWindowSeconds), disk.GetSendRate(kRateWindowSeconds)});
}

// Updates the records in place and holds the lock throughout, so GetStreamStates sees all streams
// as of the same turn.
void CQVAppStatus::SampleStreams()
{
    const auto streams = m_streams.Lock();
    for (auto& [record, stream, secondStream, configuredCodec] : *streams)
    {
        record.state = stream->GetState();
        record.fault = stream->GetFault();
        record.retryDelayMs = stream->GetRetryDelay();
        // Videos and sounds are asked again each turn, as the codec shown may change once the
        // stream runs. Other kinds keep the text given when they were listed, such as "-" for an
        // input/output module.
        if (const auto* video = dynamic_cast<const CQVVideoBasic*>(stream))
            record.codec = video->GetShownCodec();
        else if (const auto* sound = dynamic_cast<const CQVAudioFlux*>(stream))
            record.codec = sound->GetShownCodec();
        else
            record.codec = configuredCodec;
        if (secondStream)
        {
            record.secondState = secondStream->GetState();
            record.secondFault = secondStream->GetFault();
            record.secondRetryDelayMs = secondStream->GetRetryDelay();
        }
    }
}

void CQVAppStatus::SampleMemory()
{
    const CQVMemory& allocator = CQVMemory::Instance();
    // Starts from the last sample, so a figure that cannot be read this time keeps its former
    // value instead of falling to 0.
    TMemory memory = m_memory;
    memory.buffers = allocator.GetAllocated();
    memory.buffersPeak = allocator.GetPeak();
    memory.largestBuffer = allocator.GetLargest();
    memory.allocationsPerSecond = allocator.GetAllocationRate();
    if (const auto machine = platform::ReadMachineMemory())
    {
        // Memory that the system could free on demand counts as available: with 8 GB in all and 3
        // GB available, 5 GB are used.
        memory.physicalUsed = machine->totalBytes - machine->availableBytes;
        memory.physicalTotal = machine->totalBytes;
        memory.virtualTotal = machine->totalBytes + machine->swapTotalBytes;
    }
    if (const auto process = platform::ReadProcessUsage(platform::GetProcessId()))
        memory.virtualUsed = process->residentBytes;
    m_memory = memory;
}

// First merges the stores into one record for each mount point, then asks the system for the space
// of each disk. Disks are rebuilt from nothing each time, so one that no store uses any longer
// disappears.
void CQVAppStatus::SampleDisks()
{
    std::vector<TDisk> disks;
    std::map<std::string, std::string> rootOfPath; // finding a mount point takes system calls, and most stores share a path
    for (const TStoreInformation& store : m_app->GetStoreManager().GetStoreStatus())
    {
        // An empty answer is remembered too, so a path without a root is looked up once per sample
        // and its stores are passed over.
        const auto [known, isNew] = rootOfPath.try_emplace(store.basePath);
        if (isNew)
            known->second = GetPathRoot(store.basePath);
        if (known->second.empty())
            continue;
        TDisk& disk = FindOrAddDisk(disks, known->second);
        disk.stored += store.size;
        // A store answers 0 when it has no oldest recording, and 0 must not win the minimum.
        // Stores at 500, 0 and 300 give 300; if all answer 0, kNoRecording stays.
        disk.oldest = store.oldest == 0 ? disk.oldest : std::min(disk.oldest, store.oldest);
        disk.dataLost |= store.dataLost;
        disk.writeError |= store.writeError;
        // When several stores of a disk fail, the code of the last one is kept.
        disk.errorCode = store.writeError ? store.errorCode : disk.errorCode;
        disk.retention |= store.retentionShortened && m_app->GetSettings().retentionMinutes != 0;
    }

    // The former figures stand in when the system does not answer for a disk. One that was not
    // there before is added to this copy with zeros.
    std::vector<TDisk> before = m_disks;
    for (TDisk& disk : disks)
    {
        const std::optional<platform::DiskSpace> space = platform::GetDiskSpace(ToNative(disk.path));
        const TDisk& last = FindOrAddDisk(before, disk.path);
        disk.total = space ? space->GetOfferedBytes() : last.total;
        disk.used = space ? space->GetUsedBytes() : last.used;

        // Faults are only added here and are cleared when CheckDisk takes them, so one that is
        // over by the next sample is still reported. The lock is taken after the system has been
        // asked for the space, so readers do not wait for that.
        const auto faults = m_faults.Lock();
        faults->dataLost |= disk.dataLost;
        faults->writeError |= disk.writeError;
    }
    m_disks = std::move(disks);
}

void CQVAppStatus::LogUsage() const
{
    // One copy of each group serves all the lines below, so their figures belong to the same
    // sample.
    const TRates rates = m_rates;
    const TMemory memory = m_memory;
    QV_INFO("system", "cpu usage : %d%% of %d%%", GetProcessCpuLoad(), GetMachineCpuLoad());
    QV_INFO("system", "network usage : in = %s ; out = %s", FormatSize(rates.devicesIn + rates.clientsIn, "b/s").c_str(),
            FormatSize(rates.devicesOut + rates.clientsOut, "b/s").c_str());
    QV_INFO("system", "disk usage : in = %s ; out = %s", FormatSize(rates.diskWrite, "b/s").c_str(),
            FormatSize(rates.diskRead, "b/s").c_str());
    QV_INFO("system", "memory usage : local = %s ; physical = %d%% of %d%% ; virtual = %d%%",
            FormatSize(memory.buffers, "o").c_str(), GetPercentage(memory.physicalUsed, memory.physicalTotal),
            GetPercentage(memory.virtualUsed, memory.physicalTotal), GetPercentage(memory.virtualUsed, memory.virtualTotal));
}

// The point is kept for its GUID, which the automaton links to; the name read back is dropped.
void CQVAppStatus::Exchange(SettingsArchive& archive)
{
    // The same code loads and saves, so both directions agree on the nesting of the sections.
    archive.Section(
        {"APP_STATUS", "status"},
        [&] {
            archive.Section({"IO_DEFAULT", "io-default"}, [&] { archive.Object(m_output); });
        },
        SettingsArchive::Placement::Replace);
    if (archive.IsLoading())
        m_output.SetName({});
}
