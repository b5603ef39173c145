/*
 * Checks named pipes from both ends: a listener takes a name in the run directory, a client
 * connects, and the accepted connection is read, written and waited on within time limits. Some
 * clients are short Python scripts on a plain Unix socket, so the listener also meets peers that
 * share none of its code.
 */
#include "platform/Pipe.h"
#include "platform/Environment.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "support/Child.h"

#include <gmock/gmock.h>
#include <thread>

using namespace platform;

namespace
{

constexpr int kPatienceMs = static_cast<int>(test::kPatience.count());
const NativeString kName("watchdog");

// Python makes "-c" itself sys.argv[0], so the socket path after the script is sys.argv[1].
test::Arguments Python(const std::string& script)
{
    return {"/usr/bin/python3", "-c", "import socket, sys; s = socket.socket(socket.AF_UNIX); " + script,
            (GetRunDirectory() / kName).Bytes()};
}

} // namespace

TEST(Pipe, BytesAndCredentialsOutliveTheClient)
{
    PipeListener listener;
    ASSERT_TRUE(listener.Listen(kName));
    EXPECT_EQ(GetFileInfo(GetRunDirectory() / kName)->permissions, 0666u);
    test::Child client(Python("s.connect(sys.argv[1]); s.send(b'O'); s.send(b'K!')"));
    const auto clientId = static_cast<uint32_t>(client.Id());
    ASSERT_EQ(client.Wait(), 0);

    const Descriptor connection = listener.Accept(kPatienceMs);
    const PipePeer peer = GetPipePeer(connection.Get()).value();
    EXPECT_EQ(peer.processId, clientId);
    EXPECT_EQ(peer.identity.user, GetUserId());
    EXPECT_TRUE(WaitForPipeClose(connection.Get(), 0));

    std::string bytes(2, ' ');
    EXPECT_TRUE(ReadExactly(connection.Get(), bytes.data(), 2, 0));
    EXPECT_EQ(bytes, "OK");
    // The client sent three bytes, "O" and "K!". Two are gone, so this read gets the "!" and then
    // the end: closed, with 1 byte read.
    EXPECT_THAT(ReadExactly(connection.Get(), bytes.data(), 2, 0), testing::FieldsAre(StreamStatus::Closed, 1u));
    EXPECT_EQ(WriteExactly(connection.Get(), "x", 1, 0).status, StreamStatus::Closed);
}

TEST(Pipe, ADeadListenersNameIsTakenOverButNotALiveOnes)
{
    // The script exits without unlinking, which leaves a socket file that nobody listens on.
    ASSERT_EQ(test::RunProgram(Python("s.bind(sys.argv[1])")).exitCode, 0);
    EXPECT_FALSE(ConnectPipe(kName));

    PipeListener first;
    PipeListener second;
    ASSERT_TRUE(first.Listen(kName));
    EXPECT_FALSE(second.Listen(kName));
    EXPECT_EQ(LastError(), EADDRINUSE);
    // Closing the listener that failed must not take the name from the one that holds it.
    second.Close();
    EXPECT_TRUE(ConnectPipe(kName));
    first.Close();
    EXPECT_TRUE(ListDirectory(GetRunDirectory())->empty());

    for (const char* name : {"../outside", "", "..", "watchdog.lock"})
        EXPECT_FALSE(second.Listen(NativeString(name))) << name;
}

TEST(Pipe, WorksInADeepDirectoryAndEveryWaitEnds)
{
    const NativeString runDirectory = GetRunDirectory();
    const test::TempDir deep;
    setenv("TOVU_RUN_DIR", deep.Path(std::string(150, 'd')).c_str(), 1);
    PipeListener listener;
    EXPECT_TRUE(listener.Listen(kName));
    const Descriptor client = ConnectPipe(kName);
    // Put back before the assertion below, which may leave the test early.
    setenv("TOVU_RUN_DIR", runDirectory.CStr(), 1);
    const Descriptor server = listener.Accept(kPatienceMs);
    ASSERT_TRUE(client && server);

    // More than the socket buffers hold, so the writer finishes only while the other end reads.
    const std::string sent(3'000'000, 's');
    std::string received(sent.size(), ' ');
    {
        const std::jthread writer([&] { EXPECT_TRUE(WriteExactly(client.Get(), sent.data(), sent.size(), kPatienceMs)); });
        EXPECT_TRUE(ReadExactly(server.Get(), received.data(), received.size(), kPatienceMs));
    }
    EXPECT_TRUE(received == sent);

    const Waker stop;
    stop.Wake();
    EXPECT_EQ(WriteExactly(server.Get(), sent.data(), sent.size(), 10).status, StreamStatus::TimedOut);
    EXPECT_EQ(ReadSome(server.Get(), received.data(), 1, kWaitForever, stop.GetDescriptor()).status, StreamStatus::Interrupted);
    // Nothing was sent towards the server, so only this shutdown ends the endless read.
    const std::jthread closer([&] { ShutDownPipe(server.Get()); });
    EXPECT_EQ(ReadSome(server.Get(), received.data(), 1, kWaitForever).status, StreamStatus::Closed);
}
