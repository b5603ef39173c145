/*
 * Lays out a small sysfs network folder in a temporary directory and checks which adapters
 * ListHardwareAdapters finds there and what it reads of them.
 */
#include "platform/Adapters.h"

#include "support/Places.h"

#include <filesystem>

namespace
{

TEST(Adapters, HardwareListLeavesOutWhatHasNoDevice)
{
    const test::TempDir sysfs;
    for (const char* folder : {"eth0/device", "eth0/statistics", "eth1/device", "lo/statistics"})
        std::filesystem::create_directories(sysfs.Path(folder));
    test::WriteFile(sysfs.Path("eth0/address"), "00:1a:2b:3c:4d:fe\n");
    test::WriteFile(sysfs.Path("eth0/speed"), "10000\n");
    test::WriteFile(sysfs.Path("eth0/statistics/rx_bytes"), "5000000000\n");
    test::WriteFile(sysfs.Path("eth0/statistics/tx_bytes"), "7\n");
    // The file holds -1, which must come out as 0 and not as a huge unsigned rate. The 10000 of
    // eth0 counts megabits, hence the 10'000'000'000 bits per second below.
    test::WriteFile(sysfs.Path("eth1/speed"), "-1\n");

    const auto adapters = platform::ListHardwareAdapters(platform::NativeString(sysfs.Path()));
    ASSERT_EQ(adapters.size(), 2u);
    EXPECT_THAT(adapters[0].hardwareAddress, testing::ElementsAre(0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0xFE));
    EXPECT_EQ(adapters[0].bitsPerSecond, 10'000'000'000u);
    EXPECT_EQ(adapters[0].receivedBytes, 5'000'000'000u);
    EXPECT_EQ(adapters[0].sentBytes, 7u);
    EXPECT_EQ(adapters[1].bitsPerSecond, 0u);
}

} // namespace
