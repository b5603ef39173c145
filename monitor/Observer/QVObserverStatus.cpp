// The two JSON documents of the HTTP interface.
#include "monitor/Observer/QVObserver.h"
#include "monitor/Watchdog/QVWatchedPrograms.h"
#include "monitor/commonfiles/System/IO/QVPath.h"
#include "monitor/commonfiles/System/QVApp.h"
#include "monitor/commonfiles/Text/QVJSON.h"
#include "monitor/commonfiles/Text/QVText.h"

#include <map>

namespace Monitor
{
namespace
{

// The JSON key of each kind with the member that holds it, so that the machine's memory and an
// application's go through the same loops. The pointers also apply to TAppMemory because it
// derives from TMemory.
constexpr std::pair<const char*, TMemory::TUse TMemory::*> kMemoryKinds[] = {
    {"physical", &TMemory::physical}, {"pagefile", &TMemory::pageFile}, {"virtual", &TMemory::virtualMemory}};

void AddFlow(CQVJSONNode& parent, const char* key, uint32_t input, uint32_t output)
{
    CQVJSONNode& flow = parent.AddObject(key);
    flow.AddNumber("input", input);
    flow.AddNumber("output", output);
}

// Here "total" is the load of the whole machine and "value" the part of one application, both in
// the unit that the caller passes.
void AddShare(CQVJSONNode& parent, const char* key, double ofMachine, double ofApplication)
{
    CQVJSONNode& share = parent.AddObject(key);
    share.AddNumber("total", ofMachine);
    share.AddNumber("value", ofApplication);
}

// Zero stands for a time that never came; the caller picks the text for it, empty for an
// application's times and "-" for the dates of a store.
std::string TimeText(FileTime time, const char* never)
{
    return time == 0 ? never : FormatLocalTime(time, DateStyle::Status);
}

const char* ConnectionText(int32_t status)
{
    constexpr std::array kTexts{"disconnected", "connecting", "connected"};
    // The cast turns negative numbers into very large ones, so one comparison covers both ends: 2
    // gives "connected", while -1 and 3 give an empty text.
    return static_cast<uint32_t>(status) < kTexts.size() ? kTexts[status] : "";
}

// 0 after a counter has started again.
double BitsPerSecond(uint64_t bytesBefore, uint64_t bytesNow, int64_t elapsedMs)
{
    // The factor 8000 is 8 bits a byte times 1000 ms a second: 125,000 bytes in 1000 ms make
    // 1,000,000 b/s. The first test also keeps the unsigned subtraction from wrapping, and the
    // second avoids a division by zero.
    return bytesNow < bytesBefore || elapsedMs <= 0 ? 0 : static_cast<double>(bytesNow - bytesBefore) * 8000 / elapsedMs;
}

// The counters only grow, so a rate needs two samples of the same network; the caller pairs them
// by name.
void DescribeNetwork(CQVJSONNode& object, const TNetwork& before, const TNetwork& now)
{
    object.AddString("name", now.name);
    object.AddString("speed", FormatQuantity(static_cast<float>(now.speed), "b/s"));
    object.AddNumber("input", BitsPerSecond(before.input, now.input, now.time - before.time));
    object.AddNumber("output", BitsPerSecond(before.output, now.output, now.time - before.time));
}

void DescribeDrive(CQVJSONNode& object, const CQVSmart& drive)
{
    // Quotation marks are taken out, not escaped: a model AB"C is reported as ABC. The same goes
    // for the serial number.
    object.AddString("model", ReplaceAll(drive.model, "\"", ""));
    object.AddString("serial", ReplaceAll(drive.serial, "\"", ""));
    object.AddString("path", drive.name);
    object.AddString("size", FloatToString(static_cast<float>(drive.total)));
    object.AddString("free", FloatToString(static_cast<float>(drive.available)));
    CQVJSONNode& attributes = object.AddArray("smart");
    for (const CQVSmart::CQVSmartAttribute& attribute : drive.attributes)
    {
        CQVJSONNode& entry = attributes.AddObject();
        entry.AddBoolean("critical", attribute.IsCritical());
        // The status depends on the threshold alone. Whether the attribute is critical is told
        // separately, and the reader has to combine the two.
        entry.AddString("status", attribute.IsBelowThreshold() ? "error" : "ok");
        // The id is two hexadecimal digits in a string, so 5 becomes "05" and 194 becomes "C2".
        entry.AddString("id", FormatString("%02X", attribute.id));
        entry.AddString("name", SmartAttributeName(attribute));
        entry.AddNumber("value", attribute.value);
        entry.AddNumber("worst", attribute.worst);
        entry.AddNumber("threshold", attribute.threshold);
    }
}

// The part that both forms of an application share: the list shows just this, and DescribeInFull
// starts with it.
void DescribeBriefly(CQVJSONNode& object, const CQVAppStat& stat)
{
    object.AddString("name", stat.app.name);
    object.AddString("version", stat.app.version.ToString());
    object.AddString("status", stat.GetStateName());
    object.AddNumber("processid", static_cast<int32_t>(stat.app.processid));
    object.AddString("path", stat.app.path);
    object.AddString("time-start", TimeText(stat.timeStart, ""));
    object.AddString("time-ping", TimeText(stat.timePing, ""));
}

void DescribeMemory(CQVJSONNode& object, const TMemory& machine, const TAppMemory& own)
{
    // A kind is left out when either the machine or the application has no total for it, as a
    // percentage would then mean nothing. The counts below are written in any case.
    for (const auto& [key, kind] : kMemoryKinds)
        if ((machine.*kind).total != 0 && (own.*kind).total != 0)
            AddShare(object, key, (machine.*kind).GetPercent(), (own.*kind).GetPercent());
    object.AddNumber("objects", own.objects);
    object.AddNumber("allocated", own.allocated);
    object.AddNumber("peak", own.peak);
    object.AddNumber("maximum", own.maximum);
}

void DescribeBandwidth(CQVJSONNode& object, const TAppBandwidth& bandwidth)
{
    AddFlow(object, "devices", bandwidth.devices.input, bandwidth.devices.output);
    AddFlow(object, "servers", bandwidth.servers.input, bandwidth.servers.output);
    AddFlow(object, "disks", bandwidth.disks.input, bandwidth.disks.output);
}

void DescribeStream(CQVJSONNode& object, const TAppStream& stream)
{
    // Many streams have no second connection to show; bandwidth2 and status2 then both stay out,
    // so a reader can take the presence of either as the sign of one.
    const bool hasSecond = stream.status2 != TAppStream::kNoConnection;
    object.AddString("guid", stream.guid.ToString());
    object.AddString("type", stream.type);
    object.AddString("parent", stream.parent.ToString());
    object.AddString("name", stream.name);
    object.AddString("device", stream.device);
    object.AddString("host", stream.host);
    AddFlow(object, "bandwidth", stream.input, stream.output);
    if (hasSecond)
        AddFlow(object, "bandwidth2", stream.input2, stream.output2);
    object.AddString("status", ConnectionText(stream.status));
    if (hasSecond)
        object.AddString("status2", ConnectionText(stream.status2));
}

// Shared by disks and stores, which both pass themselves as TWriteFigures. The two counts are
// reduced to whether anything was lost or failed at all.
void DescribeWriting(CQVJSONNode& object, const TWriteFigures& figures)
{
    object.AddNumber("workload", figures.workload);
    object.AddBoolean("datalost", figures.datalost != 0);
    object.AddBoolean("writeerror", figures.writeerror != 0);
}

void DescribeStore(CQVJSONNode& object, const TAppStore& store)
{
    object.AddString("guid", store.guid.ToString());
    // A null parent or link is left out rather than written as a null guid, unlike the parent of a
    // stream, which is written in any case.
    if (!store.parent.IsNull())
        object.AddString("parent", store.parent.ToString());
    if (!store.link.IsNull())
        object.AddString("link", store.link.ToString());
    object.AddString("path", store.path);
    object.AddNumber("usage", store.usage);
    AddFlow(object, "bandwidth", store.input, store.output);
    object.AddString("date-begin", TimeText(store.begin, "-"));
    object.AddString("date-end", TimeText(store.end, "-"));
    DescribeWriting(object, store);
}

void DescribeDisks(CQVJSONNode& array, const CQVAppStat& stat)
{
    // The stores are grouped by root in one pass, so the root of each is looked up once and not
    // again for every disk. The map holds pointers into stat, which must stay unchanged until the
    // last disk is written.
    std::map<std::string, CQVVector<const TAppStore*>> storesByRoot;
    for (const TAppStore& store : stat.stores.current)
        storesByRoot[GetRootPath(store.path)].push_back(&store);

    for (const TAppDisk& disk : stat.disks.current)
    {
        CQVJSONNode& object = array.AddObject();
        object.AddString("path", disk.path);
        object.AddNumber("size", disk.size);
        object.AddNumber("usage", disk.usage);
        object.AddNumber("tovu-usage", disk.tovuUsage);
        AddFlow(object, "bandwidth", disk.input, disk.output);
        DescribeWriting(object, disk);
        CQVJSONNode& stores = object.AddArray("stream");
        // A store appears under a disk only if its root equals the disk's normalised path, so both
        // functions have to spell a directory alike. A disk without stores gets an empty array,
        // and a store that matches no disk is not shown.
        for (const TAppStore* store : storesByRoot[NormalizeDirectoryPath(disk.path)])
            DescribeStore(stores.AddObject(), *store);
    }
}

// The machine's figures come in as arguments, so that this works on copies and needs no lock.
void DescribeInFull(CQVJSONNode& object, const CQVAppStat& stat, int32_t machineCpu, const TMemory& machineMemory)
{
    DescribeBriefly(object, stat);
    AddShare(object, "cpu", machineCpu, stat.cpu.current);
    DescribeMemory(object.AddObject("memory"), machineMemory, stat.memory.current);
    DescribeBandwidth(object.AddObject("bandwidth"), stat.bandwidth.current);
    CQVJSONNode& streams = object.AddArray("stream");
    for (const TAppStream& stream : stat.streams.current)
        DescribeStream(streams.AddObject(), stream);
    DescribeDisks(object.AddArray("disk"), stat);
}

} // namespace

std::string FormatQuantity(float value, std::string_view unit)
{
    // The scales run from the largest down and the first that fits wins, so their order matters:
    // 1,500,000 with "b/s" gives "1.5 Mb/s". The prefixes bring their own space. Values below
    // 1000, negative ones included, fall through to the last line.
    constexpr std::pair<float, const char*> kScales[] = {{1e12F, " T"}, {1e9F, " G"}, {1e6F, " M"}, {1e3F, " K"}};
    for (const auto& [scale, prefix] : kScales)
        if (value >= scale)
            return FloatToString(value / scale, 1).append(prefix).append(unit);
    return FloatToString(value, 1).append(" ").append(unit);
}

std::string CQVObserver::GetMainJSON()
{
    CQVJSON document(CQVJSON::Type::Object);
    CQVJSONNode& monitor = document.AddObject("monitor");
    if (const CQVApp* const application = CQVApp::Get())
    {
        monitor.AddString("name", application->GetAppName());
        monitor.AddString("version", application->GetVersion().ToString());
    }

    // Held from here until the text is complete, since the loops below read the shared samples in
    // place. The name and version above do not need it.
    const CQVAutoMutex guard(m_lock);
    monitor.AddNumber("cpu", m_cpu);
    CQVJSONNode& memory = monitor.AddObject("memory");
    for (const auto& [key, kind] : kMemoryKinds)
        if ((m_memory.*kind).total != 0)
            memory.AddNumber(key, (m_memory.*kind).GetPercent());

    CQVJSONNode& networks = monitor.AddArray("network");
    // A network is shown only if the previous sample has one of the same name. One that has just
    // appeared is therefore absent until a second sample gives it a rate.
    for (const TNetwork& now : m_networks.current)
        if (const auto before = std::ranges::find(m_networks.previous, now.name, &TNetwork::name);
            before != m_networks.previous.end())
            DescribeNetwork(networks.AddObject(), *before, now);

    CQVJSONNode& drives = monitor.AddArray("disk");
    for (const CQVSmart& drive : m_disks)
        DescribeDrive(drives.AddObject(), drive);
    if (m_watched)
        m_watched->Describe(monitor.AddArray("watched"));
    return document.Serialize();
}

// From a copy: finding the disk of a store asks the file system, and a share that hangs must not hold the lock.
std::string CQVObserver::GetApplicationsJSON(uint32_t processId)
{
    // The tuple is built before the guard is destroyed, so the three copies belong to the same
    // moment. The lock is free again before any text is made.
    const auto [apps, cpu, memory] = [this] {
        const CQVAutoMutex guard(m_lock);
        return std::tuple(m_apps, m_cpu, m_memory);
    }();

    CQVJSON document(CQVJSON::Type::Object);
    const auto isAskedFor = [processId](const CQVAppStat& stat) { return stat.app.processid == processId; };
    // Process id 0 asks for the brief list of all applications, together with the watched
    // programs. Any other id asks for one application in full, and an id that is not found leaves
    // the document an empty object.
    if (processId == 0)
    {
        CQVJSONNode& list = document.AddArray("application");
        for (const CQVAppStat& stat : apps)
            DescribeBriefly(list.AddObject(), stat);
        if (m_watched)
            m_watched->Describe(document.AddArray("watched"));
    }
    else if (const auto stat = std::ranges::find_if(apps, isAskedFor); stat != apps.end())
        DescribeInFull(document.AddObject("application"), *stat, cpu, memory);
    return document.Serialize();
}

} // namespace Monitor
