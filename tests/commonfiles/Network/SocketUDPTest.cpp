/*
 * Sends real datagrams over the loopback and over virtual adapters, and checks what CQVSocketUDP
 * hands out: what its queue keeps, which adapter or group it hears, and how losses are counted. A
 * receiver is created first, because a datagram sent to an unbound port is gone; a second socket
 * or ffmpeg then sends, and the test takes the datagrams through Pop or PopDatagram. Several
 * checks lean on the order of arrival: a later datagram, or the error it causes, shows that the
 * earlier ones have been dealt with.
 */
#include "Network/QVSocketUDP.h"

#include "System/Buffer/ByteIO.h"
#include "support/LogCapture.h"
#include "support/NetworkNamespace.h"

using Mode = CQVSocketUDP::Mode;

namespace
{

constexpr uint32_t kPatienceMs = test::kPatience.count();

// Takes one datagram as text. A time-out and a failed pop both give "nothing", so a missing
// datagram shows up as a plain mismatch in the caller's comparison.
std::string Pop(CQVSocketUDP& socket, std::string* sender = nullptr)
{
    CQVBuffer datagram;
    return socket.WaitForDatagram(kPatienceMs) && socket.PopDatagram(datagram, sender) ? datagram.ToString() : "nothing";
}

TEST(SocketUDP, KeepsTheNewestDatagramsAndDropsOversizedOnes)
{
    // Has to exist before the traffic starts, since the test waits for a line that the receiver
    // logs.
    const test::LogCapture log(LogLevel::Debug, "socket");
    const uint16_t port = test::FreePort();
    CQVSocketUDP receiver;
    CQVSocketUDP sender;
    ASSERT_TRUE(receiver.Create(Mode::Unicast, port));
    EXPECT_FALSE(sender.Create(Mode::Unicast, port)) << "a unicast port is not shared";
    ASSERT_TRUE(sender.Create(Mode::Unicast, 0));
    // Sixty datagrams of three bytes go into a queue that keeps 50, so 100 to 109 are pushed out
    // and 110 becomes the oldest.
    for (int i = 100; i < 160; ++i)
        EXPECT_TRUE(sender.SendTo(AsBytes(std::to_string(i)), port, "localhost"));
    EXPECT_TRUE(sender.SendTo(AsBytes(std::string(40'000, 'x')), port, "127.0.0.1"));
    // The oversized datagram was sent last, so its error means that the sixty before it have been
    // read and the count below is settled.
    ASSERT_TRUE(test::WaitUntil([&] { return log.Contains("recvfrom error"); }));
    EXPECT_EQ(receiver.GetDatagramCount(), 50u);

    CQVBuffer buffer(AsBytes("old"));
    std::string address;
    uint16_t senderPort = 0;
    // Pop replaces the buffer's "old" with "110", while append adds "111" behind it, which gives
    // "110111".
    EXPECT_TRUE(receiver.PopDatagram(buffer) && receiver.AppendDatagram(buffer, &address, &senderPort));
    EXPECT_EQ(buffer.GetText(), "110111");
    EXPECT_EQ(address, "127.0.0.1");
    EXPECT_EQ(senderPort, sender.GetLocalEndpoint().port);

    receiver.Close();
    // Closing discards the 48 datagrams still queued. A failed pop leaves the caller's buffer as
    // it was.
    EXPECT_FALSE(receiver.PopDatagram(buffer));
    EXPECT_EQ(buffer.GetText(), "110111");
    ASSERT_TRUE(receiver.Create(Mode::Unicast, port));
    // Two pieces go out as a single datagram, so one Pop returns them joined.
    sender.SendTo(std::array{AsBytes("ag"), AsBytes("ain")}, {platform::kLoopbackAddress, port});
    EXPECT_EQ(Pop(receiver), "again");
}

TEST(SocketUDP, MediaCapacityHoldsAWholeKeyFrame)
{
    const uint16_t port = test::FreePort(2);
    CQVSocketUDP receiver;
    // Set before Create, so that the socket has the larger capacity from its first datagram.
    receiver.UseMediaCapacity();
    ASSERT_TRUE(receiver.Create(Mode::Unicast, port));
    // The program has ended before the first packet is popped, so the whole frame must fit in what
    // the socket and the kernel hold. Noise makes the picture hard to compress and the frame
    // large.
    const auto result = test::RunProgram({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=640x360,noise=alls=40",
                                          "-frames:v", "1", "-c:v", "libx264", "-preset", "ultrafast", "-qp", "27", "-f", "rtp",
                                          "rtp://127.0.0.1:" + std::to_string(port)});
    ASSERT_EQ(result.exitCode, 0) << result.errors;

    CQVSocketUDP::TUDPData packet;
    std::vector<uint16_t> numbers;
    // The top bit of the second RTP byte is the marker, set on the last packet of a frame. Bytes 2
    // and 3 hold the sequence number, high byte first.
    for (bool marker = false; !marker; marker = packet.data[1] & 0x80)
    {
        ASSERT_TRUE(receiver.WaitForDatagram(kPatienceMs) && receiver.PopDatagram(packet));
        numbers.push_back(LoadInteger<uint16_t>(packet.data.GetDataAt(2), std::endian::big));
    }
    EXPECT_GT(numbers.size(), CQVSocketUDP::kDefaultQueueLength);
    // The cast keeps the difference right when the 16-bit number wraps: from 65530 to 9 it is 15,
    // plus 1 makes 16 packets. A lost packet would make the span larger than the count.
    EXPECT_EQ(static_cast<uint16_t>(numbers.back() - numbers.front()) + 1u, numbers.size());

    // Datagrams come in batches here, and one too large among them costs only itself.
    const test::LogCapture log(LogLevel::Debug, "socket");
    CQVSocketUDP sender;
    ASSERT_TRUE(sender.Create(Mode::Unicast, 0));
    for (const std::string& datagram : {std::string("before"), std::string(40'000, 'x'), std::string("after")})
        ASSERT_TRUE(sender.SendTo(AsBytes(datagram), port, "127.0.0.1"));
    EXPECT_EQ(Pop(receiver), "before");
    EXPECT_EQ(Pop(receiver), "after");
    EXPECT_TRUE(log.Contains("recvfrom error"));
}

TEST(SocketUDP, HearsBroadcastsAndGroupsOnItsOwnAdapterOnly)
{
    if (!test::InOwnNetwork("for n in 1 2; do ip link add lan$n type veth peer name far$n; ip address add 10.$n.0.1/24 dev lan$n;"
                            "ip link set far$n up; ip link set lan$n up; done"))
        return;
    for (const auto& [mode, destination] : {std::pair(Mode::Broadcast, ""), std::pair(Mode::Multicast, "239.255.255.250")})
    {
        CQVSocketUDP first;
        CQVSocketUDP second;
        ASSERT_TRUE(first.Create(mode, 5000, destination, "10.1.0.1") && second.Create(mode, 5000, destination, "10.2.0.1"));
        std::string sender;
        EXPECT_TRUE(first.SendTo(AsBytes("one"), 5000, destination));
        EXPECT_EQ(Pop(first, &sender), "one");
        EXPECT_EQ(sender, "10.1.0.1");
        EXPECT_TRUE(second.SendTo(AsBytes("two"), 5000, destination));
        // Also shows that "one" did not reach the second socket, as it would have been popped
        // first.
        EXPECT_EQ(Pop(second), "two");
    }
    EXPECT_FALSE(CQVSocketUDP().Create(Mode::Broadcast, 5000, {}, "10.3.0.1"));
}

// An mDNS responder holds 0.0.0.0:5353; a socket bound to the group beside it must leave it the unicast datagrams.
TEST(SocketUDP, AGroupBoundSocketTakesNoUnicastAndOneWaitCoversSeveral)
{
    if (!test::InOwnNetwork("ip link add lan1 type veth peer name far1; ip address add 10.1.0.1/24 dev lan1;"
                            "ip link set far1 up; ip link set lan1 up"))
        return;
    CQVSocketUDP responder;
    CQVSocketUDP group;
    CQVSocketUDP sender;
    ASSERT_TRUE(responder.Create(Mode::Broadcast, 5353) && group.Create(Mode::MulticastGroup, 5353, "224.0.0.251", "10.1.0.1") &&
                sender.Create(Mode::Unicast, 0));
    EXPECT_TRUE(sender.SendTo(AsBytes("unicast"), 5353, "10.1.0.1"));
    EXPECT_EQ(Pop(responder), "unicast");

    EXPECT_TRUE(group.SendTo(AsBytes("multicast"), 5353, "224.0.0.251"));
    const CQVSocketUDP* const both[] = {&sender, &group};
    // The sender has nothing pending, so the wait must succeed through the group socket alone.
    EXPECT_TRUE(CQVSocketUDP::WaitForDatagram(both, kPatienceMs));
    EXPECT_EQ(Pop(group), "multicast");
}

} // namespace

// Every datagram that was sent is either taken or counted as lost, whether the kernel's buffer or the queue had no room.
TEST(SocketUDP, CountsWhatAFullBufferCost)
{
    const uint16_t port = test::FreePort();
    CQVSocketUDP receiver;
    receiver.UseMediaCapacity();
    CQVThread idle("idle", [] { return false; }); // never started: nobody reads the kernel's buffer meanwhile
    // With the idle thread named as reader, the datagrams pile up in the kernel: 20,000 of 1,000
    // bytes are 20 MB of payload.
    receiver.SetReader(&idle);
    ASSERT_TRUE(receiver.Create(Mode::Unicast, port));
    EXPECT_GT(receiver.GetReceiveBufferSize(), 0);
    CQVSocketUDP sender;
    ASSERT_TRUE(sender.Create(Mode::Unicast, 0));
    constexpr int kSent = 20'000;
    const std::string payload(1000, 'x');
    for (int i = 0; i < kSent; ++i)
        ASSERT_TRUE(sender.SendTo(AsBytes(payload), port, "127.0.0.1"));

    receiver.SetReader(nullptr);
    size_t taken = 0;
    // Empties the queue and returns the running total, which carries over from one call to the
    // next.
    const auto take = [&] {
        for (CQVBuffer datagram; receiver.PopDatagram(datagram);)
            ++taken;
        return taken;
    };
    ASSERT_TRUE(test::WaitUntil([&] { return take() > 0 && receiver.GetDatagramCount() == 0; }));
    // The system tells of its losses with the next datagram that it keeps.
    ASSERT_TRUE(sender.SendTo(AsBytes("news"), port, "127.0.0.1"));
    EXPECT_TRUE(test::WaitUntil([&] { return take() + receiver.GetDropCount() == kSent + 1; }))
        << taken << " taken, " << receiver.GetDropCount() << " lost";
    // Without a loss the sum above would hold trivially and prove nothing about the counter.
    EXPECT_GT(receiver.GetDropCount(), 0u);
}
