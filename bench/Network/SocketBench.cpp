// What a CQVSocket costs: the throughput of one loopback connection through the ring, the receiver's processor time for a
// camera's packets, and idle connections. The first two are measured with the read thread and with the owner as the reader.
#include "Network/QVSocket.h"
#include "System/Thread/QVEvent.h"

#include "support/TcpPeer.h"

#include <cstdio>
#include <ctime>
#include <list>
#include <thread>

using namespace std::chrono_literals;

namespace
{

// Transfer plays the peer on the calling thread and sends packets to a CQVSocket that an owner
// thread empties, then returns the wall time and the receiving side's processor time. For each way
// of reading, main runs it with large blocks back to back for throughput, then with small packets
// a millisecond apart for processor time, and at the end measures connections that carry nothing.
// A failed connect or an unfinished transfer ends the process with status 1.
constexpr uint32_t kConnectMs = 5000;

double Seconds(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Of every thread but the calling one, which plays the peer.
double ReceiverCpuSeconds()
{
    return Seconds(CLOCK_PROCESS_CPUTIME_ID) - Seconds(CLOCK_THREAD_CPUTIME_ID);
}

struct Cost
{
    double seconds;
    double cpuSeconds;
};

Cost Transfer(bool ownerReads, size_t packetSize, size_t packetCount, std::chrono::microseconds pause)
{
    const test::TcpListener listener;
    CQVSocket socket;
    CQVBuffer taken;
    CQVEvent done;
    size_t total = 0;
    CQVThread owner("owner", [&] {
        socket.ReceiveWaiting();
        socket.ReadAll(taken);
        // Only the owner thread touches total. If a send fails early, the sum is never reached and
        // the wait for done times out.
        if ((total += taken.GetSize()) == packetSize * packetCount)
            done.Set();
        return false;
    });
    ownerReads ? socket.SetReader(&owner) : owner.WakeOn(socket.GetWakeSource());
    if (!socket.Create() || !socket.Connect(listener.Port(), "127.0.0.1", kConnectMs) || !owner.Start())
        std::exit(1);
    const test::TcpPeer peer = listener.Accept();

    const std::string packet(packetSize, 'x');
    const Cost start{Seconds(CLOCK_MONOTONIC), ReceiverCpuSeconds()};
    for (size_t sent = 0; sent < packetCount && peer.Send(packet); ++sent)
        std::this_thread::sleep_for(pause);
    // The wait starts after the last send, so the limit covers only what is still to be drained,
    // not the whole transfer.
    if (!done.Wait(kConnectMs))
        std::exit(1);
    const Cost cost{Seconds(CLOCK_MONOTONIC) - start.seconds, ReceiverCpuSeconds() - start.cpuSeconds};
    // The owner's step uses the socket, so the thread stops before the socket closes.
    owner.Stop();
    socket.Close();
    return cost;
}

void MeasureIdleConnections()
{
    constexpr int kConnections = 200;
    const test::TcpListener listener;
    std::list<CQVSocket> sockets(kConnections);
    for (CQVSocket& socket : sockets)
    {
        if (!socket.Create() || !socket.Connect(listener.Port(), "127.0.0.1", kConnectMs))
            std::exit(1);
    }
    // Lets the work of connecting die down, so that it is not counted as idle cost.
    std::this_thread::sleep_for(200ms);
    const double start = ReceiverCpuSeconds();
    std::this_thread::sleep_for(2s);
    std::printf("%d idle connections: %.3f ms of processor in 2 s\n", kConnections, (ReceiverCpuSeconds() - start) * 1e3);
}

} // namespace

int main()
{
    constexpr size_t kBlockSize = 256 * 1024;
    constexpr size_t kBlocks = 8192;
    constexpr size_t kPackets = 2000;
    InitSockets();
    for (const bool ownerReads : {false, true})
    {
        // The blocks make 2 GiB, or about 17.2 Gbit, so a transfer of one second prints 17.2
        // Gbit/s.
        const double bitsPerSecond = 8.0 * kBlockSize * kBlocks / Transfer(ownerReads, kBlockSize, kBlocks, 0us).seconds;
        const double packetSeconds = Transfer(ownerReads, 1400, kPackets, 1000us).cpuSeconds / kPackets;
        std::printf("%s: %.1f Gbit/s; %.1f us of processor for each lone packet\n", ownerReads ? "owner reads" : "read thread",
                    bitsPerSecond / 1e9, packetSeconds * 1e6);
    }
    MeasureIdleConnections();
}
