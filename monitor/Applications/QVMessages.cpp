/*
 * Knows the text of each poll and the byte layout of what applications send back. A table gives
 * the name, the period and the versions that changed the layout; from it come the command to send
 * and the layout number, which the caller must hand back when it reads the answer. The readers
 * take fields strictly in the order in which they were written, so the order of the arguments is
 * the format itself.
 */
#include "monitor/Applications/QVMessages.h"

#include "monitor/commonfiles/Utils/Buffer/QVFieldReader.h"

#include <algorithm>

namespace Monitor
{
namespace
{

constexpr CQVVersion k517 = CQVVersion::Make(5, 1, 7);
constexpr CQVVersion k522 = CQVVersion::Make(5, 2, 2);
constexpr CQVVersion k533 = CQVVersion::Make(5, 3, 3);
constexpr CQVVersion k538 = CQVVersion::Make(5, 3, 8);

// One row for each poll, at the index of its enum value.
struct TPoll
{
    const char* name;
    int64_t periodMs;
    // Must ascend, because the layout is found by counting how many of them a version has reached.
    std::vector<CQVVersion> newLayouts; // the versions that brought layouts 2, 3, ...
};

const TPoll& Describe(Poll poll)
{
    // Built once and kept, so the reference returned stays good.
    static const std::array<TPoll, kPollCount> polls{{
        {"ping", 5000, {}},
        {"cpu", 500, {}},
        {"memory", 5000, {k517}},
        {"bandwidth", 1000, {}},
        {"streams", 1000, {k517}},
        {"disks", 2000, {k517, k533}},
        {"stores", 2000, {k517, k522, k533, k538}},
    }};
    return polls[static_cast<size_t>(poll)];
}

void ReadGuid(CQVFieldReader& reader, TGuid& guid)
{
    reader.Read(guid.first, guid.second);
}

void ReadErrors(CQVFieldReader& reader, TWriteFigures& figures)
{
    reader.Read(figures.datalost, figures.writeerror, figures.reserved[0], figures.reserved[1]);
}

void ReadElement(CQVFieldReader& reader, int layout, TAppStream& stream)
{
    ReadGuid(reader, stream.parent);
    ReadGuid(reader, stream.guid);
    reader.Read(stream.type, stream.name, stream.device, stream.host, stream.status, stream.status2);
    // Layout 1 ends with status2. Reading on would eat into the next stream of the list.
    if (layout >= 2)
        reader.Read(stream.input, stream.output, stream.input2, stream.output2);
}

void ReadElement(CQVFieldReader& reader, int layout, TAppDisk& disk)
{
    reader.Read(disk.path, disk.size, disk.usage, disk.tovuUsage, disk.reservedSize);
    // Newer fields do not just follow the older ones: the workload of layout 3 stands in the
    // middle, while the figures of layout 2 come last.
    if (layout >= 3)
        reader.Read(disk.workload);
    ReadErrors(reader, disk);
    reader.Read(disk.retentionerror, disk.regulationerror);
    if (layout >= 2)
        reader.Read(disk.input, disk.output);
}

void ReadElement(CQVFieldReader& reader, int layout, TAppStore& store)
{
    ReadGuid(reader, store.guid);
    // Layout 5 put the parent ahead of the link that layout 3 had brought, so these tests must
    // keep the order of the bytes and not that of the numbers.
    if (layout >= 5)
        ReadGuid(reader, store.parent);
    if (layout >= 3)
        ReadGuid(reader, store.link);
    reader.Read(store.path, store.usage, store.begin, store.end);
    if (layout >= 4)
        reader.Read(store.workload);
    ReadErrors(reader, store);
    if (layout >= 2)
        reader.Read(store.input, store.output);
}

template <typename Element>
CQVVector<Element> ReadList(std::string_view body, int layout)
{
    CQVFieldReader reader(body);
    CQVVector<Element> list;
    // Ends at the count or at the end of the bytes, whichever comes first. A count of 1000 before
    // the bytes of two elements gives two, and a negative count gives an empty list.
    for (auto count = reader.Get<int32_t>(); count > 0 && !reader.IsAtEnd(); --count)
        ReadElement(reader, layout, list.emplace_back());
    return list;
}

} // namespace

int64_t GetPollPeriodMs(Poll poll)
{
    return Describe(poll).periodMs;
}

int GetPollLayout(Poll poll, CQVVersion version)
{
    // For the stores, version 5.3.3 has reached three of the four entries, which gives layout 4. A
    // poll without entries stays at 1.
    return 1 + static_cast<int>(std::ranges::count_if(Describe(poll).newLayouts, [&](auto v) { return version.IsAtLeast(v); }));
}

std::string GetPollCommand(Poll poll, int layout)
{
    // Layout 1 has no number: "stores" for the oldest, "stores4" for the fourth.
    return Describe(poll).name + (layout > 1 ? std::to_string(layout) : "");
}

TApp ReadDescriptor(std::string_view bytes)
{
    CQVFieldReader reader(bytes);
    TApp app{.identified = true};
    std::string unused;
    // The first number is a status, and the fields are read only when it is 0.
    if (reader.Get<int32_t>() == 0)
        reader.Read(app.processid, app.sessionid, app.id, app.brand, app.name, app.version.value, app.arch, app.path, unused,
                    app.monitor);
    return app;
}

TApp ReadIdentification(std::string_view body, TApp app)
{
    CQVFieldReader reader(body);
    std::string unused;
    // The order differs from that of ReadDescriptor, with the process near the end. The unused
    // text is read to bring the reader to what follows it. With another status, the fields keep
    // what the caller passed in.
    if (reader.Get<int32_t>() == 0)
        reader.Read(app.id, app.brand, app.name, app.version.value, app.path, unused, app.processid, app.sessionid, app.arch);
    app.identified = true;
    // The message has no field for this, so an application that identifies itself is set to be
    // polled.
    app.monitor = 1;
    return app;
}

bool IsGoodPing(std::string_view body)
{
    int32_t status = 0;
    // The read itself must succeed, since the status begins at 0 and an empty body would otherwise
    // pass for a good ping.
    return CQVFieldReader(body).Read(status) && status == 0;
}

int32_t ReadCpu(std::string_view body)
{
    return CQVFieldReader(body).Get<int32_t>();
}

TAppMemory ReadMemory(std::string_view body, int layout)
{
    CQVFieldReader reader(body);
    TAppMemory memory;
    for (TMemory::TUse* use : {&memory.physical, &memory.pageFile, &memory.virtualMemory})
        reader.Read(use->used, use->total);
    if (layout >= 2)
        reader.Read(memory.objects);
    reader.Read(memory.allocated, memory.peak);
    // Layout 2 widened this field from four bytes to eight. Reading eight in layout 1 would
    // swallow four bytes of what comes next.
    memory.maximum = layout >= 2 ? reader.Get<uint64_t>() : reader.Get<uint32_t>();
    reader.Read(memory.reserved);
    return memory;
}

TAppBandwidth ReadBandwidth(std::string_view body)
{
    CQVFieldReader reader(body);
    TAppBandwidth bandwidth;
    for (TAppBandwidth::TFlow* flow : {&bandwidth.devices, &bandwidth.servers, &bandwidth.disks})
        reader.Read(flow->input, flow->output);
    return bandwidth;
}

CQVVector<TAppStream> ReadStreams(std::string_view body, int layout)
{
    return ReadList<TAppStream>(body, layout);
}

CQVVector<TAppDisk> ReadDisks(std::string_view body, int layout)
{
    return ReadList<TAppDisk>(body, layout);
}

CQVVector<TAppStore> ReadStores(std::string_view body, int layout)
{
    return ReadList<TAppStore>(body, layout);
}

} // namespace Monitor
