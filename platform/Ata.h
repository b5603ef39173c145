// Commands sent straight to an ATA disk, through the kernel's SCSI translation. They need root. Any thread may call these.
#pragma once

#include "platform/Disks.h"

#include <array>

namespace platform
{

using AtaSector = std::array<uint8_t, 512>;

struct AtaCommand
{
    uint8_t command;
    uint8_t features;
    bool readsSector;

    bool operator==(const AtaCommand&) const = default;
};

// The ATA PASS-THROUGH (16) block that carries the command, with the S.M.A.R.T. key in its address registers.
std::array<uint8_t, 16> MakeAtaPassThrough(AtaCommand command);

// Blocks for 5 s at most. Nothing when the device is no ATA disk (NVMe, virtio) or refuses; zeros when no sector is read.
std::optional<AtaSector> RunAtaCommand(const NativeString& device, AtaCommand command);

// The whole disk ("/dev/sda") under a mount: the parent of a partition, the first member of an LVM or RAID volume.
// Empty when the mount lies on no block device.
NativeString FindWholeDisk(const Mount& mount, const NativeString& sysfsFolder = NativeString("/sys/dev/block"));

} // namespace platform
