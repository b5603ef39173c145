#include "monitor/commonfiles/System/QVSmart.h"

#include "monitor/commonfiles/System/QVLog.h"
#include "monitor/commonfiles/Text/QVText.h"

#include <algorithm>
#include <cinttypes>
#include <set>

namespace Monitor
{
namespace
{

using Attribute = CQVSmart::CQVSmartAttribute;

constexpr platform::AtaCommand kEnableSmart{0xB0, 0xD8, false};
constexpr platform::AtaCommand kIdentify{0xEC, 0, true};
constexpr platform::AtaCommand kReadValues{0xB0, 0xD0, true};
constexpr platform::AtaCommand kReadThresholds{0xB0, 0xD1, true};

constexpr std::array<uint8_t, 10> kCriticalIds{1, 5, 10, 188, 190, 196, 197, 198, 201, 220};

// Both sectors hold a table of 30 entries in the same order.
CQVVector<Attribute> ParseAttributes(const platform::AtaSector& values, const platform::AtaSector& thresholds)
{
    constexpr size_t kTableOffset = 2;
    constexpr size_t kEntrySize = 12;
    constexpr size_t kEntries = 30;

    CQVVector<Attribute> attributes;
    for (size_t at = kTableOffset; at < kTableOffset + kEntries * kEntrySize; at += kEntrySize)
    {
        const Attribute attribute{
            .id = values[at], .value = values[at + 3], .worst = values[at + 4], .threshold = thresholds[at + 1]};
        const bool noStatus = values[at + 1] == 0 && values[at + 2] == 0;
        const bool blank = attribute == Attribute{.id = attribute.id};
        const bool emptyRepeat = attribute.value == 0 && std::ranges::count(attributes, attribute.id, &Attribute::id) > 0;
        if (attribute.id != 0 && !noStatus && !blank && !emptyRepeat)
            attributes.push_back(attribute);
    }
    std::ranges::stable_sort(attributes, {}, &Attribute::id);
    return attributes;
}

void ReadSpace(CQVSmart& drive)
{
    const auto space = platform::GetDiskSpace(platform::NativeString(drive.name));
    if (!space)
        return LogWarning("storage", "get disk informations at '%s' failed : %d", drive.name.c_str(), errno);
    drive.total = space->totalBytes;
    drive.available = space->freeBytes;
    LogDebug("storage",
             "get disk informations at '%s' : %" PRIu64 " bytes total (%" PRIu64 " bytes available / %" PRIu64 " bytes used)",
             drive.name.c_str(), drive.total, drive.available, drive.total - drive.available);
}

} // namespace

std::string SwapATAString(std::span<const uint8_t> bytes)
{
    std::string text;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        text += {static_cast<char>(bytes[i + 1]), static_cast<char>(bytes[i])};
    return std::string(Trim(UpToFirstZero(text), " \t\r\n\v\f"));
}

bool Attribute::IsCritical() const
{
    return std::ranges::find(kCriticalIds, id) != kCriticalIds.end();
}

bool CQVSmart::IsFailing() const
{
    return std::ranges::any_of(attributes, [](const Attribute& a) { return a.IsCritical() && a.IsBelowThreshold(); });
}

CQVVector<CQVSmart> CQVSmart::ReadDisks(const AtaRunner& run)
{
    CQVVector<CQVSmart> drives;
    std::set<platform::NativeString> devices;
    for (const platform::Mount& mount : platform::ListDrives())
    {
        const platform::NativeString disk = platform::FindWholeDisk(mount);
        if (disk.IsEmpty() || !devices.insert(mount.source).second)
            continue;
        if (auto drive = ReadSmart(mount.mountPoint.Bytes(), disk, run))
            ReadSpace(drives.emplace_back(std::move(*drive)));
    }
    return drives;
}

std::optional<CQVSmart> CQVSmart::ReadSmart(const std::string& name, const platform::NativeString& disk, const AtaRunner& run)
{
    run(disk, kEnableSmart); // some disks refuse it and answer the rest
    const auto identity = run(disk, kIdentify);
    const auto values = identity ? run(disk, kReadValues) : std::nullopt;
    const auto thresholds = values ? run(disk, kReadThresholds) : std::nullopt;
    if (!thresholds)
    {
        LogWarning("smart", "impossible to load smart informations for '%s'", name.c_str());
        return std::nullopt;
    }
    return CQVSmart{.disk = disk.Bytes(),
                    .name = name,
                    .model = SwapATAString(std::span(*identity).subspan(54, 40)),
                    .serial = SwapATAString(std::span(*identity).subspan(20, 20)),
                    .attributes = ParseAttributes(*values, *thresholds)};
}

} // namespace Monitor
