/*
 * Tests how a reply from a device is received, decoded and given up on. A local listener plays the
 * camera: the client connects, the test accepts the connection and then sends a reply or stays
 * silent. The helpers that decode a raw reply or call it hopeless need no connection and are also
 * given finished texts.
 */
#include "Periphs/DeviceHttp.h"

#include "EndpointTest.h"
#include "support/TcpPeer.h"

#include <atomic>

namespace
{

class DeviceHttp : public EndpointTest
{
protected:
    DeviceHttp() : EndpointTest(platform::TestClock::Mode::Frozen)
    {
        m_device.SetPort(m_listener.Port());
        m_client.Configure(m_device);
    }

    test::TcpListener m_listener;
    DeviceHttpClient m_client;
};

TEST_F(DeviceHttp, AWholeChunkedReplyIsSearchedWithItsChunksDecoded)
{
    ASSERT_TRUE(m_client.ConnectToDevice());
    test::TcpPeer camera = m_listener.Accept();
    // The chunks hold 9 and 5 bytes. The second contains a line break of its own, so the decoder
    // has to count bytes, and the value 3.1 is whole only once both are joined.
    camera.Send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9\r\nVersion=3\r\n5\r\n.1\r\nA\r\n0\r\n\r\n");

    // The old content has to be gone from the result.
    CQVBuffer reply(AsBytes("left over"));
    ASSERT_TRUE(m_client.WaitHttpReply(reply));
    EXPECT_EQ(GetDecodedReply(reply), "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nVersion=3.1\r\nA");

    const auto decoded = [](std::string_view text) { return GetDecodedReply(CQVBuffer(AsBytes(text))); };
    EXPECT_EQ(decoded("HTTP/1.0 200 OK\r\n\r\nplain=1"), "HTTP/1.0 200 OK\r\n\r\nplain=1");
    EXPECT_EQ(decoded("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n40\r\nshort"), std::nullopt); // lies about its size
    EXPECT_EQ(decoded("HTTP/1.1 200 OK\r\nContent-Len"), std::nullopt);
}

TEST_F(DeviceHttp, WaitingForAReplyEndsOnTheCallersStopAndAtItsTimeOut)
{
    ASSERT_TRUE(m_client.ConnectToDevice());
    test::TcpPeer camera = m_listener.Accept(); // never answers

    std::atomic<int> result = -1;
    std::atomic<bool> waiting = false;
    const auto wait = [&] {
        CQVBuffer reply;
        waiting = true;
        result = m_client.WaitHttpReply(reply) ? 1 : 0;
    };

    CQVThread caller("caller", [&] {
        wait();
        // Ends the thread after a single round.
        return false;
    });
    ASSERT_TRUE(caller.Start());
    ASSERT_TRUE(test::WaitUntil([&] { return waiting.load(); }));
    // The wait itself has to notice the stop.
    caller.Stop(); // the frozen clock never lets the time-out run out
    EXPECT_EQ(result, 0);

    result = -1;
    // A plain thread has no stop request, so only the time-out can end this wait.
    std::thread waiter(wait);
    ASSERT_TRUE(HurryUntil([&] { return result != -1; }));
    waiter.join();
    EXPECT_EQ(result, 0);
}

TEST(DeviceHttpReplies, ThoseThatCanNeverBeWholeOrPassTheLimitAreHopeless)
{
    const std::string header = "HTTP/1.1 200 OK\r\n";
    const std::string longLine = "X-Pad: " + std::string(kLongestReplyHeader, 'x') + "\r\n";
    // The limit is 1048576 bytes, which still passes; one more does not. 1099511627776 is 2 to the
    // 40th and would turn into 0 if cut to 32 bits.
    const struct
    {
        std::string received;
        bool hopeless;
    } replies[] = {
        {header, false},
        {header + "Content-Length: 10\r\n\r\n12345", false},
        {header + "Content-Length: 1048576\r\n\r\n", false},
        {header + "Content-Length: 1048577\r\n\r\n", true},
        {header + "Content-Length: 1099511627776\r\n\r\n", true},
        {header + "Content-Length: -1\r\n\r\n", true},
        {header + longLine, true},                                        // and still no end to it
        {header + longLine + "\r\n", true},                               // ended, but too long
        {header + "\r\n" + std::string(kLongestConfigReply, 'b'), false}, // until the connection ends
        {header + "\r\n" + std::string(kLongestConfigReply + 1, 'b'), true},
    };
    for (const auto& [received, hopeless] : replies)
        EXPECT_EQ(IsHopelessConfigReply(CQVBuffer(AsBytes(received))), hopeless) << received.substr(0, 60);
}

} // namespace
