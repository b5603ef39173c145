#include "Network/Protocols/HTTP/HTTPMessage.h"
#include "Network/Protocols/RTP/RtspText.h"
#include "Network/Protocols/SIP/QVSIPClient.h"
#include "Network/QVPortManager.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "platform/Clock.h"
#include "support/LogCapture.h"
#include "support/SipIntercom.h"

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::MatchesRegex;
using testing::StartsWith;

namespace
{

class SipClient : public testing::Test
{
protected:
    SipClient()
    {
        GetPortManager().SetBasePort(test::FreePort(4));
        client.SetCallNumber(3);
    }

    bool StepUntil(const std::function<bool()>& condition)
    {
        return test::WaitUntil([&] {
            while (client.Step())
                ;
            return condition();
        });
    }

    // The clock stands still, so that a slow machine cannot overrun the wait for an answer.
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    const test::LogCapture log{LogLevel::Debug};
    CQVSIPClient client;
};

// The device is played by hand.
class SipClientScript : public SipClient
{
protected:
    SipClientScript()
    {
        EXPECT_TRUE(sip.Create(CQVSocketUDP::Mode::Unicast, port) && rtp.Create(CQVSocketUDP::Mode::Unicast, port + 1));
        client.SetPayloadType(rtp_payload::kPcma);
        client.Open("127.0.0.1", port);
        invite = Read(sip);
        caller = datagram.sender;
    }

    std::string Read(CQVSocketUDP& socket)
    {
        EXPECT_TRUE(StepUntil([&] { return socket.PopDatagram(datagram); }));
        return std::string(datagram.data.GetText());
    }

    void Send(const std::string& message) { sip.SendTo(std::array{AsBytes(message)}, caller); }

    void Answer(const std::string& status, const std::string& body = {})
    {
        Send("SIP/2.0 " + status + "\r\nTo: <sip:x>;tag=door\r\nCSeq: 1 INVITE\r\n" + Line(invite, "Call-ID") + "\r\n" + body);
    }

    std::string Accept()
    {
        Answer("200 OK", Format("m=audio %d RTP/AVP 8\r\n", port + 1));
        return Read(sip);
    }

    static std::string Line(std::string_view message, std::string_view name)
    {
        return HeaderLine(name, FindHeaderValue(message, name));
    }

    const uint16_t port = test::FreePort(2);
    CQVSocketUDP sip;
    CQVSocketUDP rtp;
    CQVSocketUDP::TUDPData datagram;
    platform::Endpoint caller;
    std::string invite;
};

} // namespace

TEST_F(SipClient, HoldsACallWithARealPeerWhichEitherSideCanEnd)
{
    test::SipIntercom intercom(3);
    client.Open("127.0.0.1", intercom.Port());
    ASSERT_TRUE(StepUntil([&] { return client.IsInCall() || client.HasEnded(); }) && client.IsInCall()) << log.Text();
    ASSERT_TRUE(intercom.Process().WaitForOutput("Call established"));

    const std::string word(160, '\x25');
    CQVBuffer heard;
    uint64_t time = 0;
    EXPECT_TRUE(StepUntil([&] {
        client.PutAudio(AsBytes(word), 0);
        CQVThread::Sleep(15); // about the pace of speech
        return client.GetAudio(heard, time) && Contains(heard.GetText(), word);
    }));
    client.Close();
    EXPECT_TRUE(intercom.Process().WaitForOutput("session closed"));

    client.Open("127.0.0.1", intercom.Port());
    ASSERT_TRUE(StepUntil([&] { return client.GetAudio(heard, time) && client.IsInCall(); }));
    intercom.HangUp();
    EXPECT_TRUE(StepUntil([&] { return client.HasEnded(); }));
    EXPECT_EQ(intercom.Process().Wait(), 0);
}

TEST_F(SipClientScript, KeepsOneDialogWithABranchForEachTransaction)
{
    const std::string uri = Format("sip:periph_c3@127.0.0.1:%d", caller.port);
    EXPECT_THAT(invite,
                MatchesRegex("INVITE " + uri +
                             " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:[0-9]+;rport;branch=z9hG4bK\\w{12}\r\n"
                             "Contact: <sip:tovu@127.0.0.1:[0-9]+>\r\nFrom: <sip:tovu@127.0.0.1>;tag=\\w+\r\nTo: <" +
                             uri +
                             ">\r\nCall-ID: \\w{43}\r\nMax-Forwards: 70\r\nCSeq: 1 INVITE\r\nContent-Type: application/sdp\r\n"
                             "User-Agent: tovu\r\nContent-Length: [0-9]+\r\n\r\nv=0\r\no=tovu .*c=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                             "m=audio [0-9]+[02468] RTP/AVP 8\r\na=rtpmap:8 PCMA/8000/1\r\n"));
    Send("SIP/2.0 486 Busy\r\nCSeq: 1 INVITE\r\nCall-ID: another\r\n\r\n");
    Answer("180 Ringing");
    const std::string ack = Accept();
    EXPECT_EQ(Accept(), ack); // the answer is repeated when the ACK is lost
    clock.Advance(10s);
    const std::string options = Read(sip);
    client.Close();
    const std::string bye = Read(sip);

    std::set<std::string> branches{Line(invite, "Via")};
    for (const auto& [request, sequence] : {std::pair(ack, "1 ACK"), {options, "2 OPTIONS"}, {bye, "3 BYE"}})
    {
        EXPECT_THAT(request, HasSubstr(Line(invite, "From") + "To: <" + uri + ">;tag=door\r\n" + Line(invite, "Call-ID")));
        EXPECT_EQ(FindHeaderValue(request, "CSeq"), sequence);
        EXPECT_TRUE(branches.insert(Line(request, "Via")).second);
    }
    EXPECT_FALSE(GetPortManager().IsReserved(caller.port));
}

TEST_F(SipClientScript, AcknowledgesARefusal)
{
    Answer("486 Busy Here");
    EXPECT_THAT(Read(sip), testing::AllOf(StartsWith("ACK "), HasSubstr(Line(invite, "Via")), HasSubstr(";tag=door")));
    EXPECT_TRUE(client.HasEnded());
    client.Close();
    EXPECT_FALSE(log.Contains("send bye"));
}

TEST_F(SipClientScript, AnswersTheDevicesBye)
{
    Accept();
    const std::string headers = "Via: a\r\nVia: b\r\nFrom: f\r\nTo: t\r\n" + Line(invite, "Call-ID") + "CSeq: 9 BYE\r\n";
    Send("BYE sip:tovu SIP/2.0\r\n" + headers + "\r\n");
    EXPECT_THAT(Read(sip), StartsWith("SIP/2.0 200 OK\r\n" + headers));
    EXPECT_TRUE(client.HasEnded());
    EXPECT_FALSE(log.Contains("send bye"));
}

TEST_F(SipClientScript, GivesUpOnSilence)
{
    clock.Advance(1999ms);
    EXPECT_FALSE(client.Step());
    clock.Advance(1ms);
    EXPECT_TRUE(client.Step() && client.HasEnded());
}

TEST_F(SipClientScript, HangsUpOnAnAnswerWithoutAudio)
{
    Answer("200 OK");
    EXPECT_THAT(Read(sip), StartsWith("ACK "));
    EXPECT_FALSE(client.IsInCall());
    clock.Advance(2s);
    EXPECT_THAT(Read(sip), StartsWith("BYE "));
}

TEST_F(SipClientScript, SendsWholePacketsThenSilenceInRealTime)
{
    Accept();
    client.PutAudio(AsBytes(std::string(400, 'a')), 0);
    client.Step();
    for (int elapsedMs = 0; elapsedMs < 700; elapsedMs += 7)
    {
        clock.Advance(7ms);
        client.Step();
    }
    client.PutAudio(AsBytes(std::string(80, 'z')), 0);

    constexpr size_t kSilentPackets = 11; // at 500, 520 ... 700 ms
    std::string samples;
    for (uint32_t index = 0; !samples.ends_with('z'); ++index)
    {
        CQVRTPPacket packet;
        ASSERT_TRUE(packet.Read(AsBytes(Read(rtp))));
        ASSERT_EQ(std::tuple(packet.marker, packet.payloadType, packet.sequenceNumber, packet.timestamp, packet.GetSize()),
                  std::tuple(index == 0, 8, index + 1, 160 * index, 172));
        samples += packet.payload.GetText();
    }
    EXPECT_EQ(samples, std::string(400, 'a') + std::string(160 * kSilentPackets, '\xD5') + std::string(80, 'z'));
}
