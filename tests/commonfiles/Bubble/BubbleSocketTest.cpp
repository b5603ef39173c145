/*
 * Runs real socket connections between a listening bubble socket and a client, which is a Python
 * process, another bubble socket or a plain socket whose framing is written by hand. A test
 * connects its client, then gets the session from Accept, and mostly hands it to Echo, which
 * returns once the connection has ended. A refusal therefore shows as an echo that ends with no
 * bubble counted.
 */
#include "Bubble/QVBubbleSocket.h"
#include "System/Buffer/ByteIO.h"
#include "support/Bubbles/Bubbles.h"

#include <gtest/gtest.h>
#include <thread>

namespace
{

constexpr uint32_t kMagic = 0x1FBF12B5;

class BubbleSocket : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_listener.Create(m_port) && m_listener.Listen()); }

    // The n-th call gives the n-th session, so a client has to connect, or be on its way, before
    // each call.
    CQVBubbleSocket& Accept()
    {
        CQVSocket* session = nullptr;
        EXPECT_TRUE(test::WaitUntil([&] {
            const auto lock = m_listener.GetClients().Lock();
            session = m_listener.GetClients().GetAt(m_accepted);
            return session && session->IsOpen();
        }));
        ++m_accepted;
        return dynamic_cast<CQVBubbleSocket&>(*session);
    }

    void Connect(CQVSocket& client) const { ASSERT_TRUE(client.Create() && client.Connect(m_port, "127.0.0.1", 60'000)); }

    // Echoes every bubble until the connection ends, and counts them.
    static int Echo(CQVBubbleSocket& session)
    {
        int count = 0;
        EXPECT_TRUE(test::WaitUntil([&] {
            for (bool progress = true; progress;)
            {
                int32_t channel = 0; // a new one each time: the socket must remember it
                if (CQVBubble bubble; session.ReceiveBubble(channel, bubble, &progress))
                    count += session.SendBubble(channel, bubble);
            }
            return !session.IsConnected();
        }));
        return count;
    }

    const uint16_t m_port = test::FreePort();
    CQVBubbleSocket m_listener;
    int m_accepted = 0;
};

TEST_F(BubbleSocket, ExchangesBubblesWithAnIndependentPeer)
{
    test::Child peer(
        test::PythonPeer("bubble_client.py", {std::to_string(m_port), "128", "65520", "65521", "131040", "3000000"}));
    EXPECT_EQ(Echo(Accept()), 15);
    EXPECT_EQ(peer.Wait(), 0) << peer.Errors();
}

TEST_F(BubbleSocket, SessionsInheritAPacketSizeThatSplitsEvenTheHeader)
{
    m_listener.SetPacketSize(17);
    CQVBubbleSocket client;
    Connect(client);
    CQVBubbleSocket& session = Accept();
    const CQVBubble sent = test::NumberedBubble(3, true, 2000);
    ASSERT_TRUE(session.SendBubble(9, sent));
    // Of each 17-byte packet the chunk's four fields take 16, which leaves one byte of the bubble:
    // its 128 + 2000 bytes need 36176, and the magic and channel 8 more. As all of it has arrived,
    // a call below that yields no bubble must still report progress.
    ASSERT_TRUE(client.WaitForData(8 + 17 * sent.GetSerializedSize(), 60'000));

    int32_t channel = 0;
    CQVBubble received;
    for (bool progress = false; !client.ReceiveBubble(channel, received, &progress);)
        ASSERT_TRUE(progress);
    EXPECT_EQ(channel, 9);
    EXPECT_EQ(received.GetHeader(), sent.GetHeader());
    EXPECT_EQ(AsText(received.GetPayload()), AsText(sent.GetPayload()));
}

TEST_F(BubbleSocket, ClosesOnHostileFraming)
{
    struct Chunk
    {
        int32_t head, number, count, length;
        int32_t sent = 0; // bytes of a bubble that claims 200 in all
    };
    // Each case departs from one whole chunk {0, 1, 1, 200, 200}: in the head, the first number, a
    // jump from 1 to 3, the count, the length, and last by ending one byte short of the bubble's
    // 200.
    const std::vector<std::vector<Chunk>> cases{
        {{1, 1, 1, 200, 200}}, {{0, 2, 2, 200, 200}},  {{0, 1, 3, 100, 100}, {0, 3, 3, 100, 100}},
        {{0, 1, 0, 200, 200}}, {{0, 1, -1, 200, 200}}, {{0, 1, 1, -1}},
        {{0, 1, 1, 6 << 20}},  {{0, 1, 1, 199, 199}}};
    CQVBuffer bubble;
    test::NumberedBubble(0, true, 72).Serialize(bubble);
    for (const std::vector<Chunk>& chunks : cases)
    {
        CQVBuffer message;
        ByteWriter(message).U32(kMagic).I32(0);
        for (const Chunk& chunk : chunks)
            ByteWriter(message)
                .I32(chunk.head)
                .I32(chunk.number)
                .I32(chunk.count)
                .I32(chunk.length)
                .Bytes(bubble.GetSpan(0, chunk.sent));
        CQVSocket attacker;
        Connect(attacker);
        ASSERT_TRUE(attacker.Send(message));
        // The client is still open here, so it is the session that must end the connection.
        EXPECT_EQ(Echo(Accept()), 0) << "case " << m_accepted;
    }
}

TEST_F(BubbleSocket, ClosesOnABubbleThatNeverEnds)
{
    constexpr int kChunkSize = 4 << 20;
    CQVSocket attacker;
    Connect(attacker);
    // Sends on its own thread, as a send may block until the session reads. The numbers run on
    // from 1 and a chunk stays below the 6 MiB refused above, so the session has to give up by 17
    // * 4 MiB = 68 MiB in all.
    std::jthread flood([&] {
        CQVBuffer message;
        ByteWriter(message).U32(kMagic).I32(0);
        for (int number = 1; number <= 17; ++number, message.Clear())
        {
            ByteWriter(message).I32(0).I32(number).I32(INT32_MAX).I32(kChunkSize).Zeros(kChunkSize);
            attacker.Send(message);
        }
    });
    CQVBubbleSocket& session = Accept();
    EXPECT_EQ(Echo(session), 0);
    EXPECT_FALSE(session.IsOpen());
}

} // namespace
