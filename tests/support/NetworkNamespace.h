// For a test that needs adapters, routes or broadcasts: it runs again in a network of its own, where it is root.
//
//     if (!test::InOwnNetwork("ip link add a type veth peer name b"))
//         return;
#pragma once

#include "support/Child.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>

namespace test
{

// True in the second run, once the loopback is up and the shell commands of `setUp` have run. False in the first, which then has
// the outcome of the second, or is skipped where the system allows no such namespace.
// What `setUp` mounts is private to the second run too.
[[nodiscard]] inline bool InOwnNetwork(const std::string& setUp = "true")
{
    if (std::getenv("TOVU_TEST_OWN_NETWORK"))
    {
        const RunResult result = RunProgram({"sh", "-ec", "PATH=$PATH:/sbin:/usr/sbin; ip link set lo up; " + setUp});
        EXPECT_EQ(result.exitCode, 0) << result.errors;
        return result.exitCode == 0;
    }
    [] {
        if (RunProgram({"unshare", "-rnm", "true"}).exitCode != 0)
            GTEST_SKIP() << "network namespaces are not allowed here";
        const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
        const RunResult result = RunProgram({"unshare", "-rnm", std::filesystem::read_symlink("/proc/self/exe"),
                                             std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name()},
                                            {}, {"TOVU_TEST_OWN_NETWORK=1"});
        EXPECT_EQ(result.exitCode, 0) << result.output << result.errors;
    }();
    return false;
}

} // namespace test
