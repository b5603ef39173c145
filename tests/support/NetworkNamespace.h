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

// The veth pair that a PeerNetwork takes the far end of: 10.9.0.1 here.
inline constexpr const char* kPeerVethPair =
    "ip link add v0 type veth peer name v1; ip addr add 10.9.0.1/24 dev v0; ip link set v0 up";

// A peer in a network of its own, behind v1 of kPeerVethPair, with the addresses 10.9.0.2 and 10.9.0.10 to 40 there. It is up
// once it has written "ready" and a line break.
class PeerNetwork
{
public:
    explicit PeerNetwork(const Arguments& peer) : m_process(WithSetUp(peer))
    {
        const std::string network = "/proc/" + std::to_string(m_process.Id()) + "/ns/net";
        const auto ours = std::filesystem::read_symlink("/proc/self/ns/net");
        std::error_code error;
        EXPECT_TRUE(WaitUntil([&] { return std::filesystem::read_symlink(network, error) != ours && !error; }));
        EXPECT_EQ(RunProgram({"ip", "link", "set", "v1", "netns", std::to_string(m_process.Id())}).exitCode, 0);
        EXPECT_TRUE(m_process.WaitForOutput("ready\n")) << m_process.Errors();
    }

    std::string Output() const { return m_process.Output(); }

private:
    static Arguments WithSetUp(const Arguments& peer)
    {
        Arguments line{
            "unshare",
            "-n",
            "sh",
            "-ec",
            "PATH=$PATH:/sbin:/usr/sbin; until ip link show v1 >/dev/null 2>&1; do sleep 0.02; done; "
            "ip link set lo up; ip addr add 10.9.0.2/24 dev v1; i=10; "
            "while [ $i -le 40 ]; do ip addr add 10.9.0.$i/32 dev v1; i=$((i+1)); done; ip link set v1 up; exec \"$@\"",
            "sh"};
        line.insert(line.end(), peer.begin(), peer.end());
        return line;
    }

    Child m_process;
};

} // namespace test
