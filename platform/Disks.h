// Mounted file systems and their free space. Any thread may call these.
#pragma once

#include "platform/NativeString.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace platform
{

struct Mount
{
    NativeString mountPoint; // no trailing '/', unless it is the root
    NativeString source;     // "/dev/sda1", "nas:/video"
    std::string type;        // "ext4"
    uint32_t deviceMajor = 0;
    uint32_t deviceMinor = 0;
    bool readOnly = false;

    bool IsOptical() const { return type == "iso9660" || type == "udf"; }
};

struct DiskSpace
{
    uint64_t totalBytes = 0;
    uint64_t freeBytes = 0;     // what an unprivileged user may still write
    uint64_t reservedBytes = 0; // free, but for the administrator only

    // As df counts, and so everywhere a user reads it: the blocks that only the administrator may still use are neither used
    // nor offered.
    uint64_t GetOfferedBytes() const { return totalBytes - std::min(reservedBytes, totalBytes); }
    uint64_t GetUsedBytes() const { return GetOfferedBytes() - std::min(freeBytes, GetOfferedBytes()); }
};

// Reads the text of /proc/self/mountinfo. A mount that a later one covers at the same point is left out.
std::vector<Mount> ParseMounts(std::string_view mountInfo);

// The mounted directories that hold files for good: no kernel, memory or package file system.
std::vector<Mount> ListDrives();

// In both, a path that does not exist yet stands for its nearest existing parent. Empty or nothing for an empty path.
NativeString GetMountPoint(const NativeString& path);
std::optional<DiskSpace> GetDiskSpace(const NativeString& path);

// For as long as it lives, the functions above show `directory` as a drive of its own, with the space that the test says.
class TestDisk
{
public:
    TestDisk(const NativeString& directory, DiskSpace space);

    // `space` is called at each query, on the asking thread. Nothing means a disk that does not answer.
    TestDisk(const NativeString& directory, std::function<std::optional<DiskSpace>()> space);

    ~TestDisk();
    TestDisk(const TestDisk&) = delete;
    TestDisk& operator=(const TestDisk&) = delete;

    void SetSpace(DiskSpace space);

private:
    NativeString m_directory;
};

} // namespace platform
