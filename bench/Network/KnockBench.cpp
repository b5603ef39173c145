// What a knock costs the system: the processor time of refused connects at 500 ports of loopback, in rounds spread over each
// second as the knocker spreads them, with a socket kept for each port, with one socket for all, and with one that is bound and
// keeps its port. The refusing side is loopback's own, in the same thread, as in the server's line.
#include "platform/Socket.h"

#include "support/Places.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <thread>
#include <vector>

namespace
{

constexpr int kPorts = 500;
constexpr int kSeconds = 4;

double ThreadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

enum class Sockets
{
    OneAPort,
    Shared,
    SharedBound
};

bool Knock(const platform::Socket& socket, platform::Endpoint port)
{
    return socket.StartConnect(port) && socket.AskConnect(port) == platform::Socket::ConnectStage::Failed;
}

// Microseconds of processor a knock, after a first second that warms up.
double Measure(const std::vector<platform::Endpoint>& ports, Sockets kind, int roundsASecond)
{
    std::vector<platform::Socket> sockets(kind == Sockets::OneAPort ? kPorts : 1);
    for (platform::Socket& socket : sockets)
    {
        socket = platform::Socket::Tcp();
        if (!socket.IsOpen() || (kind == Sockets::SharedBound && !socket.BindKeepingPort(platform::kLoopbackAddress)))
            std::exit(1);
    }
    const int perRound = kPorts / roundsASecond;
    double start = 0;
    int knocks = 0;
    for (int round = 0, port = 0; round < (kSeconds + 1) * roundsASecond; ++round)
    {
        if (round == roundsASecond)
            start = ThreadCpuSeconds(), knocks = 0;
        for (int knock = 0; knock < perRound; ++knock, port = (port + 1) % kPorts, ++knocks)
        {
            if (!Knock(sockets[sockets.size() == 1 ? 0 : port], ports[port]))
                std::exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1000 / roundsASecond));
    }
    return (ThreadCpuSeconds() - start) / knocks * 1e6;
}

} // namespace

int main()
{
    std::vector<platform::Endpoint> ports; // reserved, and so refusing
    for (int port = 0; port < kPorts; ++port)
        ports.push_back({platform::kLoopbackAddress, test::FreePort()});
    constexpr std::pair<Sockets, std::string_view> kKinds[] = {
        {Sockets::OneAPort, "a socket a port"}, {Sockets::Shared, "one socket"}, {Sockets::SharedBound, "one bound socket"}};
    for (const int roundsASecond : {10, 5})
    {
        for (const auto& [kind, name] : kKinds)
        {
            const double micros = Measure(ports, kind, roundsASecond);
            std::printf("%d rounds a second, %s: %.1f us a knock, %.2f %% of a core for %d a second\n", roundsASecond,
                        name.data(), micros, micros * kPorts / 1e4, kPorts);
        }
    }
}
