/*
 * Checks coil reads and writes of a Modbus TCP client, first against a Python server, then against
 * a device whose replies are scripted byte by byte. In the scripted tests the read runs on its own
 * thread while the test takes the request off the socket and sends a reply in hex. Client and
 * connection last for a whole test, so the transaction number starts at 0 and rises by one with
 * each read, and the scripts depend on that count.
 */
#include "Network/Protocols/Modbus/QVModbusClient.h"

#include "System/Encoding.h"
#include "platform/Clock.h"
#include "support/Child.h"
#include "support/TcpPeer.h"

#include <future>

using namespace std::chrono_literals;

namespace
{

using Coils = std::array<bool, 16>;

TEST(ModbusClient, TalksToARealServer)
{
    const platform::TestClock clock(platform::TestClock::Mode::Frozen);
    const uint16_t port = test::FreePort();
    CQVModbusClient client;
    Coils coils{};
    // Nothing listens yet, so Connect fails and the read is tried without a connection; it must
    // fail too.
    EXPECT_FALSE(client.Connect("127.0.0.1", port) || client.ReadCoils(0, coils));

    test::Child server(test::PythonPeer("modbus_server.py", {std::to_string(port)}));
    ASSERT_TRUE(test::WaitForListener(port) && client.Connect("127.0.0.1", port)) << server.Errors();
    EXPECT_TRUE(client.ReadCoils(0, coils));
    EXPECT_EQ(coils, (Coils{1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));
    EXPECT_FALSE(client.ReadCoils(1000, coils));
    EXPECT_EQ(client.GetLastErrorText(), "Illegal data address");

    const Coils written{1, 0, 0, 0, 0, 0, 0, 1, 0, 1};
    // Writes 10 coils but reads back 16, so the last six must be off as well.
    EXPECT_TRUE(client.WriteCoils(16, std::span(written).first(10)) && client.ReadCoils(16, coils));
    EXPECT_EQ(coils, written);
}

class ScriptedModbus : public testing::Test
{
protected:
    void SetUp() override
    {
        // Connect can return before Accept is called, since the system completes the connection
        // for a listening socket.
        ASSERT_TRUE(client.Connect("127.0.0.1", listener.Port()));
        device = listener.Accept();
    }

    std::future<bool> StartRead()
    {
        auto result = std::async(std::launch::async, [this] { return client.ReadCoils(0, coils); });
        // Waits for the whole request, a 7-byte header and 5 bytes of function, address and count,
        // so no reply can overtake it.
        request = HexEncode(AsBytes(device.Receive(12)));
        return result;
    }

    bool ReadAnswered(std::string_view hex)
    {
        auto result = StartRead();
        device.Send(HexDecode(hex).GetText());
        return result.get();
    }

    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    test::TcpListener listener;
    test::TcpPeer device;
    CQVModbusClient client;
    Coils coils{};
    std::string request;
};

TEST_F(ScriptedModbus, ABadReplyDoesNotSpoilTheNext)
{
    // In turn: protocol 1, one data byte where 16 coils need two, function 3, length 65535, an
    // exception without its code, and a byte count of 9 with two bytes present.
    for (const char* reply : {"0000000100050101020580", "00010000000401010105", "0002000000050103020580", "00030000FFFF0101",
                              "0004000000020181", "0005000000050101090580"})
    {
        EXPECT_FALSE(ReadAnswered(reply)) << reply;
        EXPECT_EQ(std::pair(client.GetLastFailure(), client.GetLastErrorText()),
                  std::pair(CQVModbusClient::Failure::Malformed, std::string(CQVModbusClient::kMalformedText)))
            << reply;
    }
    EXPECT_EQ(coils, Coils{});
    // The six failures used up transactions 0 to 5, so this one is 6.
    EXPECT_TRUE(ReadAnswered("0006000000050101020580"));
    EXPECT_EQ(request, "000600000006010100000010");
}

// The clock is frozen, so a client that waited for its time-out would wait until the device hangs up.
TEST_F(ScriptedModbus, AReplyToARequestNeverSentFailsAtOnce)
{
    for (const char* reply :
         {"0007000000050101020580", "0000000000050101020580"}) // the second names the request before, which failed
    {
        auto result = StartRead();
        device.Send(HexDecode(reply).GetText());
        // Measured in real time, independent of the frozen clock. Hanging up afterwards ends a
        // stuck read, whose future would otherwise block in its destructor.
        const bool atOnce = result.wait_for(10s) == std::future_status::ready;
        if (!atOnce)
            device.Close();
        ASSERT_TRUE(atOnce) << reply;
        EXPECT_FALSE(result.get());
        EXPECT_EQ(client.GetLastErrorText(), CQVModbusClient::kForeignTransactionText);
    }
    EXPECT_EQ(coils, Coils{});
}

TEST_F(ScriptedModbus, TimesOutAndPassesOverTheLateReply)
{
    auto result = StartRead();
    // Advances in steps because the read may not have set its deadline yet when the first one
    // comes.
    while (result.wait_for(10ms) != std::future_status::ready)
        clock.Advance(1s);
    EXPECT_FALSE(result.get());
    EXPECT_EQ(client.GetLastErrorText(), "Timeout");

    // The late reply to transaction 0 would turn on all 16 coils; the one for transaction 1 holds
    // 01 00, which is coil 0 alone.
    EXPECT_TRUE(ReadAnswered("000000000005010102FFFF"
                             "0001000000050101020100"));
    EXPECT_EQ(coils, Coils{1});

    result = StartRead();
    device.Close();
    EXPECT_FALSE(result.get());
}

} // namespace
