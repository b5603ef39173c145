#include "platform/Disks.h"

#include "platform/FileSystem.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/statvfs.h>

namespace platform
{
namespace
{

constexpr std::string_view kPseudoTypes[] = {
    "autofs",   "binfmt_misc",     "bpf",        "cgroup",      "cgroup2",    "configfs",  "debugfs",  "devpts", "devtmpfs",
    "efivarfs", "fuse.gvfsd-fuse", "fuse.lxcfs", "fuse.portal", "fusectl",    "hugetlbfs", "mqueue",   "nfsd",   "nsfs",
    "proc",     "pstore",          "ramfs",      "rpc_pipefs",  "securityfs", "selinuxfs", "squashfs", "sysfs",  "tmpfs",
    "tracefs"};

struct TestDisks
{
    std::mutex lock;
    std::map<NativeString, std::function<std::optional<DiskSpace>()>> spaces;
};

TestDisks& GetTestDisks()
{
    static TestDisks disks;
    return disks;
}

// The kernel writes blanks, tabs, line ends and backslashes as a backslash and three octal digits.
NativeString Unescape(std::string_view field)
{
    std::string bytes;
    for (size_t i = 0; i < field.size(); ++i)
    {
        if (field[i] == '\\' && i + 3 < field.size())
        {
            bytes += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0'));
            i += 3;
        }
        else
            bytes += field[i];
    }
    return NativeString(std::move(bytes));
}

std::optional<Mount> ParseMount(const std::string& line)
{
    enum Field
    {
        kDevice = 2,
        kMountPoint = 4,
        kOptions = 5
    };

    std::istringstream stream(line);
    const std::vector<std::string> fields{std::istream_iterator<std::string>(stream), {}};
    const auto dash = std::ranges::find(fields, "-");
    if (dash - fields.begin() <= kOptions || fields.end() - dash < 3)
        return std::nullopt;
    Mount mount{.mountPoint = Unescape(fields[kMountPoint]), .source = Unescape(dash[2]), .type = dash[1]};
    mount.readOnly = fields[kOptions].starts_with("ro") || fields.back() == "ro" || fields.back().starts_with("ro,");
    std::sscanf(fields[kDevice].c_str(), "%u:%u", &mount.deviceMajor, &mount.deviceMinor);
    return mount;
}

// The status and the stores ask for the mounts every few seconds, and they seldom change: the kernel's text is read each
// time, and parsed again only when it differs from the text parsed last.
std::vector<Mount> ReadMounts()
{
    struct Parsed
    {
        std::mutex lock;
        std::string text;
        std::vector<Mount> mounts;
    };
    static Parsed last;
    std::string text = ReadWholeFile(NativeString("/proc/self/mountinfo")).value_or("");
    const std::scoped_lock lock(last.lock);
    if (text != last.text)
    {
        last.mounts = ParseMounts(text);
        last.text = std::move(text);
    }
    return last.mounts;
}

std::vector<Mount> ListMounts()
{
    std::vector<Mount> mounts = ReadMounts();
    TestDisks& disks = GetTestDisks();
    const std::scoped_lock lock(disks.lock);
    for (const auto& [directory, space] : disks.spaces)
        mounts.push_back({.mountPoint = directory, .type = "test"});
    return mounts;
}

bool Contains(const NativeString& directory, const NativeString& path)
{
    return path == directory || path.Bytes().starts_with(JoinPath(directory.Bytes(), ""));
}

bool HasTestDisks()
{
    TestDisks& disks = GetTestDisks();
    const std::scoped_lock lock(disks.lock);
    return !disks.spaces.empty();
}

std::function<std::optional<DiskSpace>()> FindTestSpace(const NativeString& resolvedPath)
{
    TestDisks& disks = GetTestDisks();
    const std::scoped_lock lock(disks.lock);
    const auto deepest = std::find_if(disks.spaces.rbegin(), disks.spaces.rend(),
                                      [&](const auto& disk) { return Contains(disk.first, resolvedPath); });
    return deepest == disks.spaces.rend() ? nullptr : deepest->second;
}

void SetTestSpace(const NativeString& directory, std::function<std::optional<DiskSpace>()> space)
{
    TestDisks& disks = GetTestDisks();
    const std::scoped_lock lock(disks.lock);
    if (space)
        disks.spaces[directory] = std::move(space);
    else
        disks.spaces.erase(directory);
}

} // namespace

std::vector<Mount> ParseMounts(std::string_view mountInfo)
{
    std::vector<Mount> mounts;
    std::istringstream lines{std::string(mountInfo)};
    for (std::string line; std::getline(lines, line);)
    {
        if (auto mount = ParseMount(line))
        {
            std::erase_if(mounts, [&](const Mount& covered) { return covered.mountPoint == mount->mountPoint; });
            mounts.push_back(std::move(*mount));
        }
    }
    return mounts;
}

std::vector<Mount> ListDrives()
{
    std::vector<Mount> drives = ListMounts();
    std::erase_if(drives, [](const Mount& mount) {
        return std::ranges::find(kPseudoTypes, mount.type) != std::end(kPseudoTypes) || !IsDirectory(mount.mountPoint);
    });
    return drives;
}

NativeString GetMountPoint(const NativeString& path)
{
    const NativeString resolved = ResolvePath(path);
    if (resolved.IsEmpty())
        return {};
    NativeString deepest("/");
    for (const Mount& mount : ListMounts())
    {
        if (mount.mountPoint.Bytes().size() > deepest.Bytes().size() && Contains(mount.mountPoint, resolved))
            deepest = mount.mountPoint;
    }
    return deepest;
}

// The stores ask this of their folder every second. The kernel follows an absolute path itself, so it is resolved, a call for
// each of its components, only where a test disk may hold it, or where it is relative.
std::optional<DiskSpace> GetDiskSpace(const NativeString& path)
{
    NativeString existing = path;
    if (!path.Bytes().starts_with('/') || HasTestDisks())
    {
        existing = ResolvePath(path);
        if (existing.IsEmpty())
            return std::nullopt;
        if (const auto space = FindTestSpace(existing))
            return space();
    }
    struct statvfs status = {};
    while (RetryOnSignal([&] { return statvfs(existing.CStr(), &status); }) != 0)
    {
        NativeString parent = ParentDirectory(existing);
        if (errno != ENOENT || parent == existing)
            return std::nullopt;
        existing = std::move(parent);
    }
    return DiskSpace{status.f_blocks * status.f_frsize, status.f_bavail * status.f_frsize,
                     (status.f_bfree - std::min(status.f_bavail, status.f_bfree)) * status.f_frsize};
}

TestDisk::TestDisk(const NativeString& directory, DiskSpace space) : m_directory(ResolvePath(directory))
{
    SetSpace(space);
}

TestDisk::TestDisk(const NativeString& directory, std::function<std::optional<DiskSpace>()> space)
    : m_directory(ResolvePath(directory))
{
    SetTestSpace(m_directory, std::move(space));
}

TestDisk::~TestDisk()
{
    SetTestSpace(m_directory, nullptr);
}

void TestDisk::SetSpace(DiskSpace space)
{
    SetTestSpace(m_directory, [space] { return space; });
}

} // namespace platform
