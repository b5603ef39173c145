/*
 * Drives a serial port and a local pipe against a peer that lives in the same process: a
 * pseudo-terminal's device side for the port, a listener for the pipe. The tests follow a
 * connection from refused openings through transfers in both directions to the loss of the peer.
 * Reader and opener threads show that stopping a thread ends a blocking call. Atomic flags tell
 * the test when such a thread has reached its call.
 */
#include "System/IO/QVPipe.h"
#include "System/IO/QVSerialPort.h"
#include "System/Thread/QVThread.h"
#include "platform/Pipe.h"
#include "platform/Stream.h"
#include "support/Child.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <thread>

using testing::HasSubstr;

namespace
{

constexpr int kPatienceMs = static_cast<int>(test::kPatience.count());

// The port under test is the terminal side of a pseudo-terminal; the test plays the device on the other side.
class SerialPort : public testing::Test
{
protected:
    // The terminal side can't be opened before grantpt and unlockpt have succeeded. ptsname
    // returns a static buffer, so the name is copied at once.
    void SetUp() override
    {
        ASSERT_TRUE(m_device && grantpt(m_device.Get()) == 0 && unlockpt(m_device.Get()) == 0);
        m_name = ptsname(m_device.Get());
    }

    platform::Descriptor m_device{posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC)};
    std::string m_name;
    CQVSerialPort m_port;
};

} // namespace

TEST_F(SerialPort, CarriesEveryByteUntouchedAndNoticesAnUnplug)
{
    // The parameters go in before Open, which applies them; stty then reads them back from the
    // terminal. The stop bit value 2 shows up as cstopb.
    m_port.SetParameters(19200, 8, 2, 0, 1, 1);
    ASSERT_TRUE(m_port.Open(m_name, CQVFile::kReadWrite));
    const std::string settings = test::RunProgram({"stty", "-a", "-F", m_name}).output;
    EXPECT_THAT(settings, testing::AllOf(HasSubstr("speed 19200 baud"), HasSubstr(" cstopb"), HasSubstr("-crtscts")));

    std::array<uint8_t, 256> block;
    // A read of 0 bytes means just that nothing has arrived, so a caller needs IsDisconnected to
    // tell silence from a lost device.
    EXPECT_EQ(m_port.Read(block), 0u);
    EXPECT_FALSE(m_port.IsDisconnected());

    // The 256 values include those a terminal in its usual mode would translate or act on, such as
    // carriage return, Ctrl-C and XON/XOFF.
    std::string sent;
    for (int byte = 0; byte <= 0xFF; ++byte)
        sent += static_cast<char>(byte);
    ASSERT_TRUE(platform::WriteExactly(m_device.Get(), sent.data(), sent.size(), kPatienceMs));
    std::string received;
    // The bytes may arrive in several pieces, so each poll appends what it got.
    EXPECT_TRUE(test::WaitUntil([&] { return received.append(AsText(ByteSpan(block).first(m_port.Read(block)))) == sent; }));

    // With output processing left on, the terminal would send "\r\n" and the third byte would not
    // be 'b'.
    ASSERT_TRUE(m_port.WriteAll("a\nb"));
    ASSERT_TRUE(platform::ReadExactly(m_device.Get(), block.data(), 3, kPatienceMs));
    EXPECT_EQ(AsText(ByteSpan(block).first(3)), "a\nb");

    m_device.Reset();
    EXPECT_TRUE(test::WaitUntil([&] { return m_port.Read(block) == 0 && m_port.IsDisconnected(); }));
}

TEST_F(SerialPort, RefusedSettingsAndBusyPortsFailTheOpening)
{
    // Each row spoils one value of a valid set: the speed 0, 9 data bits, the stop bit value 1 and
    // the parity 5.
    for (const auto [speed, dataBits, stopBits, parity] :
         {std::array{0, 8, 0, 0}, {9600, 9, 0, 0}, {9600, 8, 1, 0}, {9600, 8, 0, 5}})
    {
        m_port.SetParameters(speed, dataBits, stopBits, parity, 0, 0);
        EXPECT_FALSE(m_port.Open(m_name));
        EXPECT_EQ(m_port.GetLastError(), EINVAL);
    }
    m_port.SetParameters(14400, 7, 0, 2, 0, 0);
    // The settings are the same in both openings: /dev/null fails because it is no terminal, and
    // the object can still be opened afterwards.
    EXPECT_FALSE(m_port.Open("/dev/null"));
    EXPECT_TRUE(m_port.Open(m_name));
    // The port is still held by m_port, so a second object is refused.
    EXPECT_FALSE(CQVSerialPort().Open(m_name));

    // COM numbers start at 1 and ttyS numbers at 0, so com12 becomes ttyS11. Another name is just
    // placed under /dev.
    for (const auto& [name, path] : {std::pair{"COM1", "/dev/ttyS0"}, {"com12", "/dev/ttyS11"}, {"ttyUSB0", "/dev/ttyUSB0"}})
        EXPECT_EQ(platform::GetSerialDevicePath(platform::NativeString(name)).Bytes(), path);
}

TEST(Pipe, TalksToItsServerAndAStopEndsARead)
{
    CQVPipe pipe;
    EXPECT_FALSE(pipe.Open("monitor"));
    EXPECT_EQ(pipe.GetLastError(), ENOENT);

    platform::PipeListener listener;
    // The client connects before Accept is called, because the kernel queues the connection for
    // the listener.
    ASSERT_TRUE(listener.Listen(platform::NativeString("monitor")) && pipe.TryOpen("monitor"));
    platform::Descriptor server = listener.Accept(kPatienceMs);
    EXPECT_EQ(pipe.GetPeer().value().processId, static_cast<uint32_t>(getpid()));

    std::array<uint8_t, 4> bytes{};
    EXPECT_TRUE(pipe.WriteAll("ping") && pipe.Flush());
    EXPECT_TRUE(platform::ReadExactly(server.Get(), bytes.data(), bytes.size(), kPatienceMs));
    // Six bytes are sent and four are read as "pong". The two left over can't fill the next
    // four-byte read, which fails after 10 ms.
    EXPECT_TRUE(platform::WriteExactly(server.Get(), "pong..", 6, kPatienceMs));
    EXPECT_TRUE(pipe.ReadExactly(bytes, kPatienceMs));
    EXPECT_EQ(AsText(bytes), "pong");
    EXPECT_FALSE(pipe.ReadExactly(bytes, 10));

    std::atomic<bool> isReading = false;
    CQVThread reader("reader", [&] {
        isReading = true;
        return pipe.Read(bytes) > 0;
    });
    // The flag is set just before Read, so Stop meets a thread that is in the blocking call or
    // about to enter it.
    ASSERT_TRUE(reader.Start() && test::WaitUntil([&] { return isReading.load(); }));
    reader.Stop();

    EXPECT_FALSE(pipe.WaitForClose(0));
    server.Reset();
    EXPECT_TRUE(pipe.WaitForClose(kPatienceMs));
    EXPECT_EQ(pipe.Read(bytes), 0u);
    EXPECT_FALSE(pipe.WriteAll("x"));
    EXPECT_EQ(pipe.GetLastError(), EPIPE);
}

// A flood of connections that the server has not taken yet fills its queue in the kernel. The client waits for a place, as it
// would for a slow server, and a stop ends that wait.
TEST(Pipe, WaitsForAPlaceInTheQueueOfAFloodedServer)
{
    const platform::NativeString name("crowded");
    platform::PipeListener listener;
    ASSERT_TRUE(listener.Listen(name));
    size_t flood = 0;
    while (flood < 100'000 && platform::ConnectPipe(name)) // each closes at once, and its connection stays queued
        ++flood;
    // The loop must have ended because the queue is full and not because it reached its bound of
    // 100,000.
    ASSERT_EQ(platform::LastError(), EAGAIN) << flood << " connections";

    CQVPipe stopped;
    std::atomic<bool> isOpening = false;
    // Starts as true, so that the later check passes only if TryOpen has come back with a failure.
    std::atomic<bool> wasOpened = true;
    CQVThread opener("opener", [&] {
        isOpening = true;
        wasOpened = stopped.TryOpen("crowded");
        return false;
    });
    ASSERT_TRUE(opener.Start() && test::WaitUntil([&] { return isOpening.load(); }));
    const auto stopStart = std::chrono::steady_clock::now();
    opener.Stop();
    EXPECT_FALSE(wasOpened);
    EXPECT_EQ(stopped.GetLastError(), EAGAIN);
    EXPECT_LT(std::chrono::steady_clock::now() - stopStart, std::chrono::seconds(4)); // well within the wait's bound

    // The server takes one connection a moment after the client has begun to open: the client has its place then.
    std::atomic<bool> isWaiting = false;
    // The 300 ms let Open find the queue full first; the one Accept then frees a single place.
    std::thread server([&] {
        if (test::WaitUntil([&] { return isWaiting.load(); }))
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        listener.Accept(kPatienceMs);
    });
    CQVPipe pipe;
    isWaiting = true;
    const bool isOpen = pipe.Open("crowded");
    // Join before the assertion: a failed ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the process.
    server.join();
    ASSERT_TRUE(isOpen);
    EXPECT_EQ(pipe.GetPeer().value().processId, static_cast<uint32_t>(getpid()));
}
