#include "platform/Ata.h"

#include "platform/FileSystem.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace platform
{
namespace
{

constexpr unsigned kTimeoutMs = 5000;
constexpr int kDeepestStack = 16;

// Some file systems (btrfs) report a number of their own in place of their device's.
dev_t GetBlockDevice(const Mount& mount)
{
    struct stat status = {};
    if (mount.deviceMajor == 0 && stat(mount.source.CStr(), &status) == 0 && S_ISBLK(status.st_mode))
        return status.st_rdev;
    return makedev(mount.deviceMajor, mount.deviceMinor);
}

} // namespace

std::array<uint8_t, 16> MakeAtaPassThrough(AtaCommand command)
{
    constexpr uint8_t kNoData = 3 << 1;
    constexpr uint8_t kDataIn = 4 << 1;
    constexpr uint8_t kCountedSectorsFromDevice = 0x0E;

    std::array<uint8_t, 16> block{0x85};
    block[1] = command.readsSector ? kDataIn : kNoData;
    block[2] = command.readsSector ? kCountedSectorsFromDevice : 0;
    block[4] = command.features;
    block[6] = 1; // sector count
    block[8] = 1; // sector number
    block[10] = 0x4F;
    block[12] = 0xC2;
    block[13] = 0xA0; // device
    block[14] = command.command;
    return block;
}

std::optional<AtaSector> RunAtaCommand(const NativeString& device, AtaCommand command)
{
    // Read-only, or udev would rescan the disk each time that it is closed.
    const Descriptor disk(open(device.CStr(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    auto block = MakeAtaPassThrough(command);
    AtaSector sector{};
    std::array<uint8_t, 32> sense{};

    sg_io_hdr_t request{};
    request.interface_id = 'S';
    request.cmdp = block.data();
    request.cmd_len = block.size();
    request.dxfer_direction = command.readsSector ? SG_DXFER_FROM_DEV : SG_DXFER_NONE;
    request.dxferp = sector.data();
    request.dxfer_len = command.readsSector ? sector.size() : 0;
    request.sbp = sense.data();
    request.mx_sb_len = sense.size();
    request.timeout = kTimeoutMs;
    if (!disk || ioctl(disk.Get(), SG_IO, &request) != 0 || (request.info & SG_INFO_OK_MASK) != SG_INFO_OK)
        return std::nullopt;
    return sector;
}

NativeString FindWholeDisk(const Mount& mount, const NativeString& sysfsFolder)
{
    const dev_t device = GetBlockDevice(mount);
    NativeString node = sysfsFolder / NativeString(std::to_string(major(device)) + ':' + std::to_string(minor(device)));
    for (int depth = 0; depth < kDeepestStack && IsDirectory(node); ++depth)
    {
        node = ResolvePath(node);
        if (Exists(node / "partition"))
            node = ParentDirectory(node);
        const auto members = ListDirectory(node / "slaves");
        if (!members || members->empty())
            return NativeString("/dev" + node.Bytes().substr(node.Bytes().rfind('/')));
        node = node / "slaves" / members->front().name;
    }
    return {};
}

} // namespace platform
