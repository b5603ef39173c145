/*
 * Checks the bytes of the ATA pass-through block and the search for the whole disk behind a device
 * number, the latter in a sysfs tree built in a temporary directory.
 */
#include "platform/Ata.h"

#include "support/Places.h"

#include <filesystem>
#include <gmock/gmock.h>

namespace platform
{

TEST(Ata, PassThroughBlocks)
{
    using testing::ElementsAre;
    EXPECT_THAT(MakeAtaPassThrough({0xB0, 0xD0, true}),
                ElementsAre(0x85, 8, 0x0E, 0, 0xD0, 0, 1, 0, 1, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0));
    EXPECT_THAT(MakeAtaPassThrough({0xB0, 0xD8, false}),
                ElementsAre(0x85, 6, 0, 0, 0xD8, 0, 1, 0, 1, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0));
    // The device exists but is no disk, so the command has to report failure.
    EXPECT_FALSE(RunAtaCommand(NativeString("/dev/null"), {0xEC, 0, true}));
}

TEST(Ata, FindsTheDiskUnderPartitionsAndVolumes)
{
    const test::TempDir sysfs;
    for (const char* folder : {"block", "devices/sdb/sdb1", "devices/dm-0/slaves"})
        std::filesystem::create_directories(sysfs.Path(folder));
    test::WriteFile(sysfs.Path("devices/sdb/sdb1/partition"), "1");
    // The links lead from a device number to its folder, and from a volume to what it lies on. So
    // 253:0 goes to dm-0, by its slaves to sdb1, and from there, as that folder has a partition
    // file, up to sdb.
    const std::pair<const char*, const char*> links[] = {{"block/8:16", "../devices/sdb"},
                                                         {"block/8:17", "../devices/sdb/sdb1"},
                                                         {"block/253:0", "../devices/dm-0"},
                                                         {"devices/dm-0/slaves/sdb1", "../../sdb/sdb1"}};
    for (const auto& [link, target] : links)
        std::filesystem::create_symlink(target, sysfs.Path(link));

    const auto disk = [&](uint32_t major, uint32_t minor) {
        return FindWholeDisk({.deviceMajor = major, .deviceMinor = minor}, NativeString(sysfs.Path("block"))).Bytes();
    };
    EXPECT_EQ(disk(8, 16), "/dev/sdb");
    EXPECT_EQ(disk(8, 17), "/dev/sdb");
    EXPECT_EQ(disk(253, 0), "/dev/sdb");
    // A number without a link gives an empty path.
    EXPECT_EQ(disk(0, 42), "");
}

} // namespace platform
