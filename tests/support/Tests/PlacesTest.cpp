#include "support/Places.h"
#include "support/NetworkNamespace.h"

#include <fstream>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int kFirstPort = 21000; // where the tests' range begins

class Descriptor
{
public:
    explicit Descriptor(int descriptor) : m_descriptor(descriptor) {}
    ~Descriptor()
    {
        if (m_descriptor >= 0)
            close(m_descriptor);
    }
    Descriptor(Descriptor&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

private:
    int m_descriptor;
};

bool Bind(int port, int type, std::vector<Descriptor>* keep = nullptr)
{
    const int handle = socket(AF_INET, type | SOCK_CLOEXEC, 0);
    Descriptor owned(handle);
    sockaddr_in address{.sin_family = AF_INET, .sin_port = htons(static_cast<uint16_t>(port))};
    const bool bound = bind(handle, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (bound && keep)
        keep->push_back(std::move(owned));
    return bound;
}

// The name by which the tests of C++ and of Python reserve a port from each other.
bool IsReserved(int port)
{
    const std::string name = "tovu-test-port-" + std::to_string(port);
    sockaddr_un address{.sun_family = AF_UNIX};
    name.copy(address.sun_path + 1, name.size());
    const int handle = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const Descriptor owned(handle);
    return bind(handle, reinterpret_cast<sockaddr*>(&address),
                static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size())) != 0;
}

int FirstEphemeralPort()
{
    int first = 0;
    std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> first;
    return first;
}

} // namespace

// In a network of the test's own, whose abstract socket names are its own too, the test may crowd the range that the tests of the
// whole machine share: every port of it is free for TCP and taken for UDP, so each draw there reserves a name and then fails.
TEST(FreePort, ACrowdedRangeGivesPortsOfTheSystemAndAFailedDrawKeepsNoReservation)
{
    if (!test::InOwnNetwork())
        return;
    const int firstEphemeral = FirstEphemeralPort();
    ASSERT_GT(firstEphemeral, kFirstPort);
    std::vector<Descriptor> crowd;
    for (int port = kFirstPort; port < firstEphemeral; ++port)
        ASSERT_TRUE(Bind(port, SOCK_DGRAM, &crowd)) << port;

    std::vector<Descriptor> taken;
    for (const int count : {1, 2, 1, 4, 2, 1, 8})
    {
        const int first = test::FreePort(count);
        EXPECT_GE(first, firstEphemeral);
        EXPECT_EQ(first % 2, 0);
        for (int port = first; port < first + count; ++port)
        {
            EXPECT_TRUE(IsReserved(port)) << port;
            EXPECT_TRUE(Bind(port, SOCK_STREAM, &taken)) << port;
            EXPECT_TRUE(Bind(port, SOCK_DGRAM, &taken)) << port;
        }
    }

    int stillReserved = 0;
    for (int port = kFirstPort; port < firstEphemeral; ++port)
        stillReserved += IsReserved(port) ? 1 : 0;
    EXPECT_EQ(stillReserved, 0);
    crowd.clear();
    const int inRange = test::FreePort();
    EXPECT_GE(inRange, kFirstPort);
    EXPECT_LT(inRange, firstEphemeral);
}
