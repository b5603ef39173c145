/*
 * Drives CQVSIPClient over loopback UDP against three kinds of peer: the intercom process, a
 * device whose messages the test writes by hand, and SIPp running a scenario. The client makes
 * progress when Step is called, so the waits go through StepUntil, which drains Step before it
 * looks at a condition. Time is a frozen clock that a test advances itself, so timeouts,
 * keep-alives and silence come at exact milliseconds while the sockets and processes run in real
 * time. Outcomes are read from the messages the peer received, from the client's state and end
 * reason, and from the captured debug log.
 */
#include "Network/Protocols/HTTP/HTTPMessage.h"
#include "Network/Protocols/RTP/RtspText.h"
#include "Network/Protocols/SIP/QVSIPClient.h"
#include "Network/QVPortManager.h"
#include "System/QVFlowStat.h"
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
        // This must come before Open: the client's local ports come from the port manager, and a
        // free base keeps them apart from what else runs on the machine.
        GetPortManager().SetBasePort(test::FreePort(4));
        client.SetCallNumber(3);
    }

    // Runs before the members are destroyed, so whatever Close still sends or logs finds the clock
    // and the log alive. Tests that have closed the client themselves get a second Close here.
    ~SipClient() override { client.Close(); }

    // The condition runs once per round, possibly many times, so one with side effects such as
    // PopDatagram must become true in the round in which it takes what it wants. Returns false
    // when WaitUntil gives up.
    bool StepUntil(const std::function<bool()>& condition)
    {
        return test::WaitUntil([&] {
            // Step returns true while there is more to do; draining it first lets the condition
            // see the state after all pending input.
            while (client.Step())
                ;
            return condition();
        });
    }

    // The clock stands still, so that a slow machine cannot overrun the wait for an answer.
    platform::TestClock clock{platform::TestClock::Mode::Frozen};
    // Several tests prove that something was not sent by the absence of a debug line such as "send
    // bye", so a higher level would make them pass without proof.
    const test::LogCapture log{LogLevel::Debug};
    CQVSIPClient client;
};

// The device is played by hand.
class SipClientScript : public SipClient
{
protected:
    // When a test body starts, the INVITE has been sent and read but not answered. The caller is
    // taken from that datagram, and later messages of the device go there.
    SipClientScript()
    {
        // EXPECT is used because a fatal assertion cannot return from a constructor.
        EXPECT_TRUE(sip.Create(CQVSocketUDP::Mode::Unicast, port) && rtp.Create(CQVSocketUDP::Mode::Unicast, port + 1));
        client.SetPayloadType(rtp_payload::kPcma);
        client.Open("127.0.0.1", port);
        invite = Read(sip);
        caller = datagram.sender;
    }

    // Steps the client until the socket has a datagram, and overwrites the shared one, whose
    // sender is then that of the last message read. A timeout marks the test as failed but does
    // not stop it, so the text returned is then meaningless.
    std::string Read(CQVSocketUDP& socket)
    {
        EXPECT_TRUE(StepUntil([&] { return socket.PopDatagram(datagram); }));
        return std::string(datagram.data.GetText());
    }

    void Send(const std::string& message) { sip.SendTo(std::array{AsBytes(message)}, caller); }

    // A packet of 160 samples to the client's audio port.
    void SendSound(CQVSocketUDP& from, uint16_t number, char sample)
    {
        CQVRTPPacket packet;
        packet.payloadType = rtp_payload::kPcma;
        packet.sequenceNumber = number;
        packet.timestamp = 160u * number;
        packet.payload.AppendString(std::string(160, sample));
        CQVBuffer bytes;
        packet.Write(bytes);
        // The destination port is the one that the client offered in its INVITE, so the audio port
        // is never assumed.
        from.SendTo(std::array{ByteSpan(bytes)}, {caller.address, ParseUInt16(ValueAfter(invite, "m=audio "))});
    }

    // Via and From are left out: the Call-ID and the CSeq of the INVITE are what ties the answer
    // to the call. The tag makes the door's side of the dialog, which later requests must carry in
    // their To.
    void Answer(const std::string& status, const std::string& body = {})
    {
        Send("SIP/2.0 " + status + "\r\nTo: <sip:x>;tag=door\r\nCSeq: 1 INVITE\r\n" + Line(invite, "Call-ID") + "\r\n" + body);
    }

    // Returns the client's ACK. The audio goes to the port after the SIP port, where the rtp
    // socket listens. A second call plays a door that repeats its 200 because the ACK did not
    // arrive.
    std::string Accept()
    {
        Answer("200 OK", Format("m=audio %d RTP/AVP 8\r\n", port + 1));
        return Read(sip);
    }

    static std::string Line(std::string_view message, std::string_view name)
    {
        // The line is rebuilt with its line end, so results can be joined into a message or sought
        // as whole lines in another one.
        return HeaderLine(name, FindHeaderValue(message, name));
    }

    // What places the door's request in the call: its own tag, ours and the Call-ID.
    std::string DialogLines() const
    {
        return "From: <sip:door@127.0.0.1>;tag=door\r\n" + HeaderLine("To", FindHeaderValue(invite, "From")) +
               Line(invite, "Call-ID");
    }

    // A pair is asked for because port + 1 carries the audio.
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
    // Waiting for either outcome lets a refused call fail at once with the log, instead of using
    // up the whole wait.
    ASSERT_TRUE(StepUntil([&] { return client.IsInCall() || client.HasEnded(); }) && client.IsInCall()) << log.Text();
    ASSERT_TRUE(intercom.Process().WaitForOutput("Call established"));

    const std::string word(160, '\x25');
    CQVBuffer heard;
    uint64_t time = 0;
    EXPECT_TRUE(StepUntil([&] {
        client.PutAudio(AsBytes(word), 0);
        // The peer lives in real time, which the frozen clock does not touch, so the pace needs a
        // true sleep. 160 samples at 8000 a second last 20 ms, so 15 ms keeps slightly ahead.
        CQVThread::Sleep(15); // about the pace of speech
        // Looking for the word inside what was heard allows for other sound before or after it.
        return client.GetAudio(heard, time) && Contains(heard.GetText(), word);
    }));
    client.Close();
    EXPECT_TRUE(intercom.Process().WaitForOutput("session closed"));

    // The same client object dials again after Close, and this time the other side hangs up. The
    // exit code then shows that the intercom ended normally.
    client.Open("127.0.0.1", intercom.Port());
    ASSERT_TRUE(StepUntil([&] { return client.GetAudio(heard, time) && client.IsInCall(); }));
    intercom.HangUp();
    EXPECT_TRUE(StepUntil([&] { return client.HasEnded(); }));
    EXPECT_EQ(intercom.Process().Wait(), 0);
}

TEST_F(SipClientScript, KeepsOneDialogWithABranchForEachTransaction)
{
    const std::string uri = Format("sip:periph_c3@127.0.0.1:%d", caller.port);
    // The whole INVITE must match, so an added, missing or reordered header fails. The even last
    // digit of the audio port follows the RTP custom of even data ports, and the prefix z9hG4bK is
    // the one RFC 3261 requires of a branch.
    EXPECT_THAT(invite,
                MatchesRegex("INVITE " + uri +
                             " SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:[0-9]+;rport;branch=z9hG4bK\\w{12}\r\n"
                             "Contact: <sip:tovu@127.0.0.1:[0-9]+>\r\nFrom: <sip:tovu@127.0.0.1>;tag=\\w+\r\nTo: <" +
                             uri +
                             ">\r\nCall-ID: \\w{43}\r\nMax-Forwards: 70\r\nCSeq: 1 INVITE\r\nContent-Type: application/sdp\r\n"
                             "User-Agent: tovu\r\nContent-Length: [0-9]+\r\n\r\nv=0\r\no=tovu .*c=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                             "m=audio [0-9]+[02468] RTP/AVP 8\r\na=rtpmap:8 PCMA/8000/1\r\n"));
    // A refusal under a foreign Call-ID must leave the call alone; if it were taken as ours, the
    // 200 below would no longer set up a call.
    Send("SIP/2.0 486 Busy\r\nCSeq: 1 INVITE\r\nCall-ID: another\r\n\r\n");
    Answer("180 Ringing");
    const std::string ack = Accept();
    EXPECT_EQ(Accept(), ack); // the answer is repeated when the ACK is lost
    clock.Advance(10s);
    // Ten seconds on, the keep-alive is due. It stays unanswered here, and Close must still send
    // its BYE with the next number, 3.
    const std::string options = Read(sip);
    client.Close();
    const std::string bye = Read(sip);

    // The set starts with the Via of the INVITE, so insert fails as soon as a request reuses a
    // branch. The ACK of a 200 is a transaction of its own and needs a new one too, unlike the ACK
    // of a refusal in the next test.
    std::set<std::string> branches{Line(invite, "Via")};
    for (const auto& [request, sequence] : {std::pair(ack, "1 ACK"), {options, "2 OPTIONS"}, {bye, "3 BYE"}})
    {
        EXPECT_THAT(request, HasSubstr(Line(invite, "From") + "To: <" + uri + ">;tag=door\r\n" + Line(invite, "Call-ID")));
        EXPECT_EQ(FindHeaderValue(request, "CSeq"), sequence);
        EXPECT_TRUE(branches.insert(Line(request, "Via")).second);
    }
    // Close has to give the port back, or repeated calls would use up the range.
    EXPECT_FALSE(GetPortManager().IsReserved(caller.port));
}

TEST_F(SipClientScript, AcknowledgesARefusal)
{
    Answer("486 Busy Here");
    // The ACK of a refusal belongs to the transaction of the INVITE, so it repeats the same Via,
    // while its To takes the tag from the answer.
    EXPECT_THAT(Read(sip), testing::AllOf(StartsWith("ACK "), HasSubstr(Line(invite, "Via")), HasSubstr(";tag=door")));
    EXPECT_TRUE(client.HasEnded());
    client.Close();
    // A refused call has no dialog, so there is nothing for a BYE to end.
    EXPECT_FALSE(log.Contains("send bye"));
}

TEST_F(SipClientScript, AnswersTheDevicesBye)
{
    Accept();
    // Two Via lines show that the answer copies all of them and keeps their order, which is what
    // leads an answer back through proxies.
    const std::string headers = "Via: a\r\nVia: b\r\n" + DialogLines() + "CSeq: 9 BYE\r\n";
    Send("BYE sip:tovu SIP/2.0\r\n" + headers + "\r\n");
    EXPECT_THAT(Read(sip), StartsWith("SIP/2.0 200 OK\r\n" + headers));
    EXPECT_TRUE(client.HasEnded());
    EXPECT_FALSE(log.Contains("send bye"));

    // The next call has the same port; a request of the one that ended hears that it is gone, and the new call goes on.
    client.Close();
    client.Open("127.0.0.1", port);
    EXPECT_THAT(Read(sip), StartsWith("INVITE "));
    // The scripted messages go to the address of the first INVITE, so the BYE below reaches the
    // new call only if the client took the same port again.
    ASSERT_EQ(datagram.sender.port, caller.port);
    Send("BYE sip:tovu SIP/2.0\r\nVia: a\r\n" + DialogLines() + "CSeq: 10 BYE\r\n\r\n");
    EXPECT_THAT(Read(sip), StartsWith("SIP/2.0 481 Call/Transaction Does Not Exist\r\nVia: a\r\n"));
    EXPECT_FALSE(client.HasEnded());
}

// Our answer to the door's new INVITE was lost, and the door asks again: it hears the same answer, and the sound follows once.
TEST_F(SipClientScript, AnswersARepeatedInviteWithinTheCallAsBefore)
{
    Accept();
    const uint16_t moved = test::FreePort(2);
    const std::string description = Format("m=audio %d RTP/AVP 8\r\nc=IN IP4 127.0.0.1\r\n", moved);
    // Both sends use this very text, with the same branch and CSeq, which is what marks the second
    // as a repeat and not as a new request.
    const std::string reinvite = "INVITE sip:tovu@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(port) +
                                 ";branch=z9hG4bKagain\r\n" + DialogLines() + "CSeq: 7 INVITE\r\n" +
                                 HeaderLine("Content-Length", std::to_string(description.size())) + "\r\n" + description;
    Send(reinvite);
    const std::string answer = Read(sip);
    EXPECT_THAT(answer, testing::AllOf(StartsWith("SIP/2.0 200 OK\r\n"), HasSubstr("CSeq: 7 INVITE\r\n"),
                                       HasSubstr("\r\nContact: <sip:tovu@127.0.0.1:"), HasSubstr(" RTP/AVP 8\r\n")));
    Send(reinvite);
    // The comparison covers the whole text: a repeat must not produce a new description or a new
    // tag.
    EXPECT_EQ(Read(sip), answer);
    EXPECT_FALSE(log.Contains("new invite refused"));

    Send("OPTIONS sip:tovu@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(port) + "\r\n" + DialogLines() +
         "CSeq: 8 OPTIONS\r\n\r\n");
    EXPECT_THAT(Read(sip), testing::AllOf(StartsWith("SIP/2.0 200 OK\r\n"), HasSubstr("CSeq: 8 OPTIONS\r\n")));

    // An INVITE without a description gets our offer, and the door's answer comes with its ACK.
    CQVSocketUDP sound;
    ASSERT_TRUE(sound.Create(CQVSocketUDP::Mode::Unicast, moved));
    const std::string via = "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(port) + ";branch=z9hG4bKoffer\r\n";
    Send("INVITE sip:tovu@127.0.0.1 SIP/2.0\r\n" + via + DialogLines() + "CSeq: 9 INVITE\r\n\r\n");
    EXPECT_THAT(Read(sip), testing::AllOf(StartsWith("SIP/2.0 200 OK\r\n"), HasSubstr(" RTP/AVP 8\r\n")));
    Send("ACK sip:tovu@127.0.0.1 SIP/2.0\r\n" + via + DialogLines() + "CSeq: 9 ACK\r\n\r\n" +
         Format("m=audio %d RTP/AVP 8\r\n", moved));
    // The ACK holds the door's address for the sound, so it must have been handled before the
    // clock moves and makes packets due.
    EXPECT_TRUE(StepUntil([&] { return log.Contains("CSeq: 9 ACK"); }));
    clock.Advance(1s);
    // One packet of silence, 12 bytes of header and 160 samples, shows that the sound goes to the
    // port named in the ACK.
    EXPECT_THAT(Read(sound), testing::SizeIs(172));
}

// A device that is silent from the first message is only left, since a CANCEL may only follow a provisional answer; the next
// attempt is a new call.
TEST_F(SipClientScript, GivesUpOnSilenceAndSaysWhy)
{
    // Tests the limit from both sides: at 1999 ms there is nothing to do, and at 2000 ms the call
    // ends. The clock has stood still since the INVITE, so the sum is exact.
    clock.Advance(1999ms);
    EXPECT_FALSE(client.Step());
    clock.Advance(1ms);
    EXPECT_TRUE(client.Step() && client.HasEnded());
    EXPECT_EQ(client.GetEndReason(), "no answer after 2 s");
    EXPECT_EQ(client.GetEndFault(), TLinkFault{LinkFault::TimedOut});
    EXPECT_FALSE(log.Contains("send cancel"));
    // Nothing at all has reached the device since the INVITE, neither a CANCEL nor a repeat.
    EXPECT_FALSE(sip.PopDatagram(datagram));

    client.Close();
    client.Open("127.0.0.1", port);
    const std::string again = Read(sip);
    EXPECT_THAT(again, StartsWith("INVITE "));
    EXPECT_NE(Line(again, "Call-ID"), Line(invite, "Call-ID"));
    EXPECT_FALSE(client.HasEnded());
    // Open clears the reason of the call before, so an owner cannot take an old failure for a new
    // one.
    EXPECT_EQ(client.GetEndReason(), "");
}

TEST_F(SipClientScript, HangsUpOnAnAnswerWithoutAudio)
{
    Answer("200 OK");
    // A 200 has to be acknowledged even if it is of no use; the BYE follows once the 2 s are over
    // without a usable description.
    EXPECT_THAT(Read(sip), StartsWith("ACK "));
    EXPECT_FALSE(client.IsInCall());
    clock.Advance(2s);
    EXPECT_THAT(Read(sip), StartsWith("BYE "));
}

TEST_F(SipClientScript, SendsWholePacketsThenSilenceInRealTime)
{
    Accept();
    // 400 samples make two packets of 160 and leave 80, which wait for more sound or for silence
    // to fill the third packet.
    client.PutAudio(AsBytes(std::string(400, 'a')), 0);
    client.Step();
    // Steps of 7 ms do not divide the 20 ms of a packet, so the test shows that silence is paced
    // by the clock and not by the number of steps. A hundred steps end at exactly 700 ms.
    for (int elapsedMs = 0; elapsedMs < 700; elapsedMs += 7)
    {
        clock.Advance(7ms);
        client.Step();
    }
    client.PutAudio(AsBytes(std::string(80, 'z')), 0);

    constexpr size_t kSilentPackets = 11; // at 500, 520 ... 700 ms
    std::string samples;
    // Fourteen packets are expected: 400 + 11 * 160 + 80 = 2240 samples. The third is half sound
    // and half silence, and the last is half silence and half 'z', which ends the loop.
    for (uint32_t index = 0; !samples.ends_with('z'); ++index)
    {
        CQVRTPPacket packet;
        ASSERT_TRUE(packet.Read(AsBytes(Read(rtp))));
        // Only the first packet has the marker. Index 0 gives number 1 and timestamp 0, index 1
        // gives 2 and 160, so neither runs ahead or jumps over the silence.
        ASSERT_EQ(std::tuple(packet.marker, packet.payloadType, packet.sequenceNumber, packet.timestamp, packet.GetSize()),
                  std::tuple(index == 0, 8, index + 1, 160 * index, 172));
        samples += packet.payload.GetText();
    }
    EXPECT_EQ(samples, std::string(400, 'a') + std::string(160 * kSilentPackets, '\xD5') + std::string(80, 'z'));
}

// The door's last words before it falls silent are heard as soon as its packets stop, not only when it speaks again.
TEST_F(SipClientScript, HandsOverTheLastSoundBeforeASilenceOnTime)
{
    Accept();
    CQVFlowStat flow;
    client.TransferFlowStat(flow);
    // Drops what was counted during the setup, so that the wait below counts the bytes of these
    // two packets alone.
    flow.Reset();
    for (const uint16_t number : {1, 2})
        SendSound(rtp, number, static_cast<char>('a' + number));
    // Both packets must be in before the clock moves, since the 200 ms of quiet are measured from
    // their arrival.
    ASSERT_TRUE(StepUntil([&] { return client.TransferFlowStat(flow), flow.GetCounts().received >= 2 * 172; }));

    CQVBuffer heard;
    uint64_t time = 0;
    clock.Advance(199ms);
    client.Step();
    EXPECT_FALSE(client.GetAudio(heard, time));
    clock.Advance(1ms);
    client.Step();
    ASSERT_TRUE(client.GetAudio(heard, time));
    // The numbers 1 and 2 were turned into 'b' and 'c'; both packets come out as one piece, in
    // order.
    EXPECT_EQ(heard.GetText(), std::string(160, 'b') + std::string(160, 'c'));
}

// Anybody who finds the call's audio port could speak in the call, or drown the door out: only the door is heard.
TEST_F(SipClientScript, HearsTheDoorAloneWhateverElseComesToItsAudioPort)
{
    Accept();
    CQVFlowStat flow;
    client.TransferFlowStat(flow);
    flow.Reset();
    CQVSocketUDP stranger;
    // Another loopback address stands for another host, and port 0 lets the system pick the port.
    ASSERT_TRUE(stranger.Create(CQVSocketUDP::Mode::Unicast, 0, {}, "127.0.0.2"));
    // The stranger sends first and with the lower numbers, so its sound would come out ahead of
    // the door's if it were taken.
    for (const uint16_t number : {1, 2})
        SendSound(stranger, number, 's');
    for (const uint16_t number : {3, 4})
        SendSound(rtp, number, 'd');
    // Dropped packets count as received too. Waiting for all four proves that the stranger's had
    // arrived, so their absence below is a decision and not a delay.
    ASSERT_TRUE(StepUntil([&] { return client.TransferFlowStat(flow), flow.GetCounts().received >= 4 * 172; }));

    CQVBuffer heard;
    uint64_t time = 0;
    clock.Advance(200ms);
    client.Step();
    ASSERT_TRUE(client.GetAudio(heard, time));
    EXPECT_EQ(heard.GetText(), std::string(2 * 160, 'd'));
    EXPECT_TRUE(log.Contains("sound from 127.0.0.2 dropped : not the device"));
}

namespace
{

// A device played by SIPp, which follows one scenario and exits with 0 when every message that it expects came as scripted.
class SippDevice
{
public:
    explicit SippDevice(std::string_view scenario) : m_process(Configure(scenario))
    {
        // A datagram sent before SIPp has bound its port would be lost, and on a frozen clock the
        // loss would not show. The wait also ends when the process dies, and the failure then
        // prints what it said.
        EXPECT_TRUE(test::WaitUntil([&] { return IsListening() || !m_process.IsRunning(); }) && m_process.IsRunning())
            << m_process.Output() << m_process.Errors();
    }

    uint16_t Port() const { return m_port; }
    // Blocks until SIPp exits, so the client must already have sent what the scenario expects:
    // nothing steps it meanwhile.
    bool Succeeded() { return m_process.Wait() == 0; }
    std::string Messages() const { return test::ReadFile(m_files.Path("messages.log")); }

private:
    // Runs while the members are being initialised and reads the directory and the port. One call
    // per process makes SIPp exit when the scenario is through, so a test with several cases needs
    // a new device for each.
    test::Arguments Configure(std::string_view scenario) const
    {
        test::WriteFile(m_files.Path("device.xml"), R"(<?xml version="1.0" encoding="ISO-8859-1" ?><scenario name="device">)" +
                                                        std::string(scenario) + "</scenario>");
        return {"sipp",
                "-sf",
                m_files.Path("device.xml"),
                "-i",
                "127.0.0.1",
                "-p",
                std::to_string(m_port),
                "-m",
                "1",
                "-timeout",
                "30s",
                "-nostdin",
                "-bind_local",
                "-trace_msg",
                "-message_file",
                m_files.Path("messages.log")};
    }

    // Linux lists bound UDP sockets with the port as four upper-case hex digits: 5060 is sought as
    // ":13C4 ". Those six characters and the terminator fit the buffer of 8.
    bool IsListening() const
    {
        char port[8];
        std::snprintf(port, sizeof port, ":%04X ", m_port);
        return Contains(test::ReadFile("/proc/net/udp"), port);
    }

    // The order of these members matters: the process is started from the other two, so they must
    // be declared before it, and it is destroyed before its directory.
    test::TempDir m_files;
    uint16_t m_port = test::FreePort();
    test::Child m_process;
};

// The device's answer to the INVITE, with a tag of its own.
std::string Reply(std::string_view status, std::string_view extra = {}, std::string_view body = {})
{
    return "<send><![CDATA[\nSIP/2.0 " + std::string(status) +
           "\n[last_Via:]\n[last_From:]\n[last_To:];tag=door\n[last_Call-ID:]\n[last_CSeq:]\n"
           "Contact: <sip:door@127.0.0.1:[local_port]>\n" +
           std::string(extra) + (body.empty() ? "" : "Content-Type: application/sdp\n") + "Content-Length: [len]\n\n" +
           std::string(body) + "]]></send>";
}

// The media text may hold further lines. An address line after the m= line applies to that medium
// and outranks the one given here for the session.
std::string Description(std::string_view media)
{
    return "v=0\no=door 1 1 IN IP4 127.0.0.1\ns=door\nc=IN IP4 127.0.0.1\nt=0 0\n" + std::string(media) + "\n";
}

constexpr std::string_view kInvite = R"(<recv request="INVITE"/>)";
// The answer to the request that came last.
std::string AnswerToLast(std::string_view status = "200 OK")
{
    return "<send><![CDATA[\nSIP/2.0 " + std::string(status) +
           "\n[last_Via:]\n[last_From:]\n[last_To:]\n[last_Call-ID:]\n[last_CSeq:]\nContent-Length: 0\n\n]]></send>";
}
constexpr std::string_view kAckThenBye = R"(<recv request="ACK"/><recv request="BYE"/>)";

class SipCall : public SipClient
{
protected:
    // Steps the client until the call has ended, and says why.
    std::string Ended(SippDevice& device)
    {
        client.Open("127.0.0.1", device.Port());
        EXPECT_TRUE(StepUntil([&] { return client.HasEnded(); })) << log.Text();
        return client.GetEndReason();
    }
};

} // namespace

TEST_F(SipCall, SaysAtOnceWhyTheDeviceRefusedTheCall)
{
    const std::pair<std::string_view, LinkFault> kRefusals[] = {
        {"486 Busy Here", LinkFault::Refusal},
        {"503 Service Unavailable", LinkFault::Refusal},
        {"401 Unauthorized", LinkFault::Unauthorized},
    };
    for (const auto& [status, code] : kRefusals)
    {
        SCOPED_TRACE(status);
        // The scenario is complete only when the ACK has come, so a refusal that is not
        // acknowledged fails the device's exit code.
        SippDevice device(std::string(kInvite) + Reply(status) + R"(<recv request="ACK"/>)");
        EXPECT_EQ(Ended(device), "call refused : " + std::string(status));
        EXPECT_EQ(client.GetEndFault(), (TLinkFault{code, std::string(status)}));
        EXPECT_FALSE(client.IsInCall());
        EXPECT_TRUE(device.Succeeded()) << device.Messages();
        client.Close();
    }
}

// The door stops ringing, and the next attempt is a new dialog.
TEST_F(SipCall, CancelsAnInvitationThatRangUnanswered)
{
    // The 487 answers the INVITE, but the last message received is the CANCEL, so its CSeq is
    // written out; [last_CSeq:] would name the wrong request.
    SippDevice device(std::string(kInvite) + Reply("180 Ringing") + R"(<recv request="CANCEL"/>)" + AnswerToLast() +
                      R"(<send><![CDATA[
SIP/2.0 487 Request Terminated
[last_Via:]
[last_From:]
[last_To:];tag=door
[last_Call-ID:]
CSeq: 1 INVITE
Content-Length: 0

]]></send><recv request="ACK"/>)");
    client.Open("127.0.0.1", device.Port());
    // The ringing must have been handled before time runs out. Without it this would be the silent
    // case, in which no CANCEL is sent.
    ASSERT_TRUE(StepUntil([&] { return log.Contains("SIP/2.0 180 Ringing"); })) << log.Text();
    clock.Advance(std::chrono::milliseconds(CQVSIPClient::kAnswerTimeoutMs));
    EXPECT_TRUE(StepUntil([&] { return client.HasEnded(); })); // once the refusal that the CANCEL brings is acknowledged
    EXPECT_EQ(client.GetEndReason(), "no answer after 2 s");
    EXPECT_EQ(client.GetEndFault().code, LinkFault::TimedOut);
    EXPECT_TRUE(device.Succeeded()) << device.Messages() << log.Text();
    EXPECT_THAT(device.Messages(), HasSubstr("CANCEL sip:periph_c3@"));
}

TEST_F(SipCall, HangsUpOnAnAnswerThatCannotBeUsed)
{
    // These are all 200 answers, so each must be acknowledged and then ended with a BYE, whatever
    // is wrong with it. The reasons are patterns, because SIPp chooses the media port itself.
    const std::pair<std::string, std::string_view> kAnswers[] = {
        {Reply("200 OK", "X-Padding: " + std::string(40'000, 'p') + "\n", Description("m=audio [media_port] RTP/AVP 0")),
         "answer refused : header too large"},
        {Reply("200 OK", {}, Description("m=audio 99999999999 RTP/AVP 0")),
         "answer refused : audio port '99999999999' not valid"},
        {Reply("200 OK", {}, Description("m=audio")), "answer refused : audio port '' not valid"},
        {Reply("200 OK", {}, Description("m=audio [media_port] RTP/AVP 96")),
         "answer refused : no payload type 0 in 'm=audio [0-9]+ RTP/AVP 96'"},
        {Reply("200 OK", {}, "v=0\nc=IN IP4 300.1.1.1\nm=audio [media_port] RTP/AVP 0\n"),
         "answer refused : address 'IN IP4 300.1.1.1' not valid"},
    };
    for (const auto& [answer, reason] : kAnswers)
    {
        SCOPED_TRACE(reason);
        SippDevice device(std::string(kInvite) + answer + std::string(kAckThenBye) + AnswerToLast());
        EXPECT_THAT(Ended(device), MatchesRegex(std::string(reason)));
        EXPECT_EQ(client.GetEndFault().code, LinkFault::BadAnswer);
        EXPECT_TRUE(device.Succeeded()) << device.Messages();
        client.Close();
    }
}

namespace
{

// A request of the door within the call, on the branch given.
std::string DoorRequest(std::string_view method, std::string_view sequence, std::string_view branch, std::string_view body = {},
                        std::string_view extra = {})
{
    return "<send><![CDATA[\n" + std::string(method) +
           " sip:tovu@127.0.0.1 SIP/2.0\nVia: SIP/2.0/UDP [local_ip]:[local_port];branch=" + std::string(branch) +
           "\nFrom: <sip:door@127.0.0.1>;tag=door\nTo: [$caller]\nCall-ID: [call_id]\nCSeq: " + std::string(sequence) + " " +
           std::string(method) + "\nContact: <sip:door@127.0.0.1:[local_port]>\nMax-Forwards: 70\n" + std::string(extra) +
           (body.empty() ? "" : "Content-Type: application/sdp\n") + "Content-Length: [len]\n\n" + std::string(body) +
           "]]></send>";
}

// The caller's From, for the door's own requests.
constexpr std::string_view kAckKeepingTheCaller =
    R"(<recv request="ACK"><action><ereg regexp=".*" search_in="hdr" header="From:" assign_to="caller"/></action></recv>)";

class SipDoor : public SipCall
{
protected:
    // Lets the client send its audio and then its keep-alive, which the scenario waits for.
    void KeepAlive()
    {
        clock.Advance(std::chrono::milliseconds(CQVSIPClient::kKeepAlivePeriodMs));
        // Earlier keep-alives stay in the log, so the count has to rise; looking for the text
        // alone would succeed at once from the second call on.
        ASSERT_TRUE(StepUntil([&, sent = CountLog("send option")] { return CountLog("send option") > sent; }));
    }

    size_t CountLog(std::string_view text) const
    {
        const std::string all = log.Text();
        size_t count = 0;
        for (size_t at = all.find(text); at != std::string::npos; at = all.find(text, at + 1))
            ++count;
        return count;
    }

    CQVRTPPacket ReadRtp(CQVSocketUDP& socket)
    {
        CQVRTPPacket packet;
        CQVSocketUDP::TUDPData datagram;
        EXPECT_TRUE(StepUntil([&] { return socket.PopDatagram(datagram); }));
        EXPECT_TRUE(packet.Read(datagram.data));
        return packet;
    }

    static void OpenSound(CQVSocketUDP& socket, uint16_t port) { EXPECT_TRUE(socket.Create(CQVSocketUDP::Mode::Unicast, port)); }
};

} // namespace

// The door moves its sound to another port; it then offers what cannot be taken, which it hears, and the call goes on where it
// was until the door hangs up.
TEST_F(SipDoor, FollowsANewInviteWithinTheCallOrRefusesIt)
{
    const uint16_t first = test::FreePort(2);
    const uint16_t moved = test::FreePort(2);
    CQVSocketUDP before;
    CQVSocketUDP after;
    OpenSound(before, first);
    OpenSound(after, moved);
    const std::string reinvite = DoorRequest("INVITE", "1", "z9hG4bK-moved", Description(Format("m=audio %d RTP/AVP 0", moved)));
    // Each OPTIONS of the client is a gate: the door sends its next request only after it, so the
    // test decides with KeepAlive when the move, the bad offer and the BYE happen. The Subject
    // line gives the variable "offer" a use, as SIPp rejects a scenario that sets a variable and
    // never reads it.
    SippDevice device(
        std::string(kInvite) + Reply("200 OK", {}, Description(Format("m=audio %d RTP/AVP 0", first))) +
        std::string(kAckKeepingTheCaller) + R"(<recv request="OPTIONS"/>)" + AnswerToLast() + reinvite +
        R"(<recv response="200"><action><ereg regexp="m=audio [0-9]+ RTP/AVP 0" search_in="body" check_it="true" assign_to="offer"/></action></recv>)" +
        DoorRequest("ACK", "1", "z9hG4bK-moved-ack", {}, "Subject: [$offer]\n") + R"(<recv request="OPTIONS"/>)" +
        AnswerToLast() + DoorRequest("INVITE", "2", "z9hG4bK-video", Description("m=audio 4000 RTP/AVP 96")) +
        R"(<recv response="488"/>)" + DoorRequest("ACK", "2", "z9hG4bK-video") + R"(<recv request="OPTIONS"/>)" + AnswerToLast() +
        DoorRequest("BYE", "3", "z9hG4bK-bye") + R"(<recv response="200"/>)");
    client.Open("127.0.0.1", device.Port());
    ASSERT_TRUE(StepUntil([&] { return client.IsInCall() || client.HasEnded(); }) && client.IsInCall()) << log.Text();

    // A second without any audio put in makes silence due, which gives the old port its packets
    // before the move.
    clock.Advance(1s);
    const CQVRTPPacket last = ReadRtp(before);
    KeepAlive();
    // The answer must be out before the clock moves again, or the next packets would still go to
    // the old port.
    ASSERT_TRUE(StepUntil([&] { return log.Contains("send answer"); })) << log.Text();
    KeepAlive();
    const CQVRTPPacket next = ReadRtp(after);
    EXPECT_EQ(next.ssrc, last.ssrc) << "the same stream goes on";
    EXPECT_GT(next.sequenceNumber, last.sequenceNumber);
    ASSERT_TRUE(StepUntil([&] { return log.Contains("new invite refused : no payload type 0"); })) << log.Text();
    KeepAlive();
    EXPECT_TRUE(StepUntil([&] { return client.HasEnded(); })) << log.Text();
    EXPECT_EQ(client.GetEndReason(), "hung up by the device");
    EXPECT_TRUE(device.Succeeded()) << device.Messages() << log.Text();
    // Whatever is left at the old port must be older than the first packet at the new one.
    for (CQVSocketUDP::TUDPData datagram; before.PopDatagram(datagram);)
    {
        CQVRTPPacket packet;
        ASSERT_TRUE(packet.Read(datagram.data));
        EXPECT_LT(packet.sequenceNumber, next.sequenceNumber) << "nothing went to the old port after the move";
    }
}

// A request that bears the call's Call-ID without both its tags is of no dialog of ours (another Call-ID is that of a call that
// SIPp does not know, so a script plays it, above); a description
// whose address is a group or a broadcast would send the call's sound to everybody; a datagram that holds less than its length
// was cut. None of them ends or moves the call, and the door hears why of each.
TEST_F(SipDoor, AnswersOnlyTheRequestsOfItsDialogAndSendsTheSoundToOneHost)
{
    const auto stranger = [](std::string request) { return ReplaceAll(request, ";tag=door", ";tag=stranger"); };
    // The body is empty, so a length of 500 makes the datagram look cut off.
    const auto cut = [](std::string request) { return ReplaceAll(request, "Content-Length: [len]", "Content-Length: 500"); };
    std::string scenario = std::string(kInvite) + Reply("200 OK", {}, Description("m=audio [media_port] RTP/AVP 0")) +
                           std::string(kAckKeepingTheCaller);
    scenario += stranger(DoorRequest("BYE", "1", "z9hG4bK-stranger")) + R"(<recv response="481"/>)";
    // The three offers take the numbers 2, 3 and 4, and the literals 7 and 8 below keep the door's
    // sequence rising.
    int sequence = 2;
    for (const char* group : {"224.0.0.1", "255.255.255.255", "239.1.2.3/32"})
    {
        const std::string branch = "z9hG4bK-group" + std::to_string(sequence);
        const std::string number = std::to_string(sequence++);
        // The group stands in an address line below the medium, where it outranks the valid host
        // of the session.
        scenario += DoorRequest("INVITE", number, branch, Description(Format("m=audio 4000 RTP/AVP 0\nc=IN IP4 %s", group))) +
                    R"(<recv response="488"/>)" + DoorRequest("ACK", number, branch);
    }
    scenario += cut(DoorRequest("OPTIONS", "7", "z9hG4bK-cut")) + R"(<recv response="400"/>)";
    scenario += DoorRequest("BYE", "8", "z9hG4bK-bye") + R"(<recv response="200"/>)";
    SippDevice device(scenario);
    client.Open("127.0.0.1", device.Port());
    ASSERT_TRUE(StepUntil([&] { return client.IsInCall() || client.HasEnded(); }) && client.IsInCall()) << log.Text();
    // The clock is not advanced here, so no keep-alive comes between the door's requests and the
    // scenario runs through in one wait.
    EXPECT_TRUE(StepUntil([&] { return client.HasEnded(); })) << log.Text();
    EXPECT_EQ(client.GetEndReason(), "hung up by the device");
    EXPECT_TRUE(device.Succeeded()) << device.Messages() << log.Text();
    EXPECT_EQ(CountLog("not one unicast host"), 3u);
    EXPECT_EQ(CountLog("of an unknown dialog"), 1u);
    EXPECT_TRUE(log.Contains("OPTIONS refused : shorter than its Content-Length"));
}

// A door that has lost the call (it restarted, say) answers the keep-alive with 481: the call ends at once, so that the owner
// dials again, and nothing is sent to a dialog that no longer exists.
TEST_F(SipDoor, EndsTheCallWhenTheDoorHasLostIt)
{
    // The scenario stops after the 481, with no BYE expected.
    SippDevice device(std::string(kInvite) + Reply("200 OK", {}, Description("m=audio [media_port] RTP/AVP 0")) +
                      R"(<recv request="ACK"/><recv request="OPTIONS"/>)" + AnswerToLast("481 Call/Transaction Does Not Exist"));
    client.Open("127.0.0.1", device.Port());
    ASSERT_TRUE(StepUntil([&] { return client.IsInCall() || client.HasEnded(); }) && client.IsInCall()) << log.Text();
    KeepAlive();
    EXPECT_TRUE(StepUntil([&] { return client.HasEnded(); })) << log.Text();
    EXPECT_EQ(client.GetEndReason(), "the device lost the call : 481 Call/Transaction Does Not Exist");
    EXPECT_EQ(client.GetEndFault().code, LinkFault::Closed);
    EXPECT_FALSE(log.Contains("send bye"));
    EXPECT_TRUE(device.Succeeded()) << device.Messages();
}

// The door is reached through another address, which hands the invitation on and the answer back, and names itself in its
// Contact (RFC 3261 12.1.2): the requests of the call go there, with its URI, and nothing more to the first address.
TEST_F(SipDoor, SendsTheRequestsOfTheCallToTheDoorsContact)
{
    // Written out instead of using Reply, because the Contact needs a quoted name, a parameter
    // inside the brackets and one outside.
    SippDevice device(std::string(kInvite) + R"(<send><![CDATA[
SIP/2.0 200 OK
[last_Via:]
[last_From:]
[last_To:];tag=door
[last_Call-ID:]
[last_CSeq:]
Contact: "Door" <sip:door@127.0.0.1:[local_port];transport=udp>;expires=60
Content-Type: application/sdp
Content-Length: [len]

)" + Description("m=audio [media_port] RTP/AVP 0") +
                      R"(]]></send>)" + R"(<recv request="ACK"/><recv request="OPTIONS"/>)" + AnswerToLast() +
                      R"(<recv request="BYE"/>)" + AnswerToLast());
    CQVSocketUDP first;
    const uint16_t firstPort = test::FreePort();
    ASSERT_TRUE(first.Create(CQVSocketUDP::Mode::Unicast, firstPort));
    const platform::Endpoint door{*platform::ParseAddress("127.0.0.1"), device.Port()};
    client.Open("127.0.0.1", firstPort);

    CQVSocketUDP::TUDPData invite;
    ASSERT_TRUE(StepUntil([&] { return first.PopDatagram(invite); }));
    // The test relays by hand: the INVITE leaves from the first address, so the door's answer
    // returns there and is passed on to the client from the address it dialled.
    first.SendTo(std::array{ByteSpan(invite.data)}, door);
    CQVSocketUDP::TUDPData answer;
    ASSERT_TRUE(StepUntil([&] { return first.PopDatagram(answer) && answer.sender.port == device.Port(); }));
    first.SendTo(std::array{ByteSpan(answer.data)}, invite.sender);
    ASSERT_TRUE(StepUntil([&] { return client.IsInCall() || client.HasEnded(); }) && client.IsInCall()) << log.Text();
    KeepAlive();
    // Close has to send the BYE itself, as nothing steps the client after it and the device waits
    // for that request.
    client.Close();
    EXPECT_TRUE(device.Succeeded()) << device.Messages() << log.Text();

    // The request URI is what stands inside the brackets: transport belongs to the URI and stays,
    // while the name and expires belong to the header and must not appear.
    const std::string contact = Format("sip:door@127.0.0.1:%d;transport=udp", device.Port());
    for (const char* method : {"ACK", "OPTIONS", "BYE"})
        EXPECT_THAT(device.Messages(), HasSubstr(std::string(method) + " " + contact + " SIP/2.0")) << method;
    // Datagrams of the door may still lie here; one from the client's port would mean that a
    // request ignored the Contact.
    for (CQVSocketUDP::TUDPData left; first.PopDatagram(left);)
        EXPECT_NE(left.sender.port, invite.sender.port) << "sent to the first address: " << left.data.GetText();
}
