// The writers that push more than a connection holds, against a peer that takes the connection and never reads: each must give
// up after its own limit of no progress, end the connection and say so, whatever the peer does afterwards.
#include "Network/Protocols/Mail/QVMail.h"
#include "Network/QVSocket.h"
#include "Periphs/Audio/VendorSpeakers.h"
#include "Periphs/QVPeriphBasic.h"
#include "support/LogCapture.h"
#include "support/TcpPeer.h"
#include "support/Threads/ClockSteps.h"

#include <future>

using namespace std::chrono_literals;

namespace
{

constexpr size_t kMoreThanBuffersHold = 64 << 20;

class LoopbackDevice : public CQVPeriphBasic
{
public:
    LoopbackDevice() { SetAddress("127.0.0.1"); }
};

// Answers each command of a mail session up to DATA, then reads nothing.
void PlayMailServerThatStopsReading(const test::TcpPeer& peer)
{
    peer.Send("220 ready\r\n");
    for (const char* reply : {"250 hello\r\n", "250 sender\r\n", "250 receiver\r\n", "354 go on\r\n"})
    {
        (void)peer.ReceiveUntil("\r\n");
        peer.Send(reply);
    }
}

struct Writer
{
    const char* name;
    uint32_t limitMs;
    // Starts the writer against the port; the result tells whether it ended, and is asked until it does.
    std::function<std::function<bool()>(uint16_t port)> start;
    std::function<void(const test::TcpPeer&)> peer;
};

TEST(StuckPeer, EveryWriterGivesUpAfterItsLimit)
{
    const Writer writers[] = {
        {"mail", CQVSocket::kUploadSendStallMs,
         [](uint16_t port) {
             auto mail = std::make_shared<CQVMail>();
             mail->SetServer("127.0.0.1", port);
             mail->SetSender("Site", "server@site.test");
             CQVMessage message;
             message.SetSubject("Alarm");
             message.AddReceiver("guard@site.test");
             const std::string picture(kMoreThanBuffersHold / 2, 'p'); // Base64 makes it larger
             message.AddAttachment("picture.jpg", AsBytes(picture));
             auto sent = std::make_shared<std::shared_future<bool>>(
                 std::async(std::launch::async, [mail, message] { return mail->SendNow(message); }));
             return std::function<bool()>([mail, sent] {
                 return sent->wait_for(0s) == std::future_status::ready && !sent->get() &&
                        mail->GetLastError() != MailError::None;
             });
         },
         PlayMailServerThatStopsReading},
        {"talk-back", CQVSocket::kDefaultSendStallMs,
         [](uint16_t port) {
             auto device = std::make_shared<LoopbackDevice>();
             auto speaker = std::shared_ptr<CQVAudioSpeakerAxis>(new CQVAudioSpeakerAxis, [device](CQVAudioSpeakerAxis* s) {
                 s->Stop();
                 delete s;
             });
             device->SetPort(port);
             speaker->SetDevice(device.get());
             speaker->SetPort(port);
             speaker->SetSettings({"G.711µ", 8000, 64'000, 1});
             speaker->Start();
             const std::string sound(1 << 20, 'a');
             return std::function<bool()>([speaker, sound, pushed = size_t{0}]() mutable {
                 if (pushed < kMoreThanBuffersHold && speaker->IsConnected())
                 {
                     speaker->PushSamples(BubbleType::G711MuLaw, AsBytes(sound), -1);
                     pushed += sound.size();
                 }
                 return pushed > 0 && !speaker->IsConnected();
             });
         },
         [](const test::TcpPeer& peer) { (void)peer.ReceiveHeader(); }},
    };

    for (const Writer& writer : writers)
    {
        SCOPED_TRACE(writer.name);
        platform::TestClock clock(platform::TestClock::Mode::Frozen);
        const test::LogCapture log;
        const test::TcpListener listener;
        const std::function<bool()> ended = writer.start(listener.Port());
        const test::TcpPeer peer = listener.Accept();
        writer.peer(peer);

        const std::string timedOut = "timed out after " + std::to_string(writer.limitMs) + " ms";
        // In small steps, so that the talk-back never falls silent for long enough to close its request.
        EXPECT_TRUE(test::AdvanceUntil(clock, 100ms, [&] { return ended() && log.Contains(timedOut); }))
            << log.Text().substr(0, 4000);
        // The connection is over for the peer too, with only a part of what was to go.
        EXPECT_LT(peer.ReceiveToEnd().size(), kMoreThanBuffersHold);
    }
}

} // namespace
