/*
 * Sends sound to cameras and door stations that the test plays itself, and checks what reaches
 * them. The TalkBack tests start one speaker against a TCP listener, read its requests by hand and
 * push samples, on a clock that only the test moves. The SIPCall tests place calls to a SIP
 * intercom or to a bare UDP socket, on a running clock that some of them push ahead. In TalkBack,
 * Accept replaces m_peer, so later reads and replies concern the newest connection only.
 */
#include "EndpointTest.h"
#include "Network/Protocols/HTTP/HTTPMessage.h"
#include "Periphs/Audio/QVSIPCall.h"
#include "Periphs/Audio/VendorSpeakers.h"
#include "System/Text/Text.h"
#include "Video/Codecs/G711.h"
#include "support/Clips.h"
#include "support/SipIntercom.h"
#include "support/TcpPeer.h"

using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::StartsWith;

namespace
{

// 8000 samples a second at 8 bits each make the 64,000 bits a second.
const TAudioSettings kMuLaw{"G.711µ", 8000, 64'000, 1};
const std::string kOk = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n";

// The clock stands still, so that only the test decides when a silence has lasted.
class TalkBack : public EndpointTest
{
protected:
    TalkBack() : EndpointTest(platform::TestClock::Mode::Frozen) {}

    template <class Speaker>
    void Start(const TAudioSettings& settings = kMuLaw)
    {
        m_device.SetPort(m_camera.Port());
        m_device.SetCredentials(true, "admin", "secret");
        // A test may call Start several times. The assignment destroys the speaker before it, so
        // the old one is gone before the new one connects to the same listener.
        m_speaker = std::make_unique<Speaker>();
        m_speaker->SetDevice(&m_device);
        m_speaker->SetPort(m_camera.Port());
        m_speaker->SetSettings(settings);
        m_speaker->Start();
    }

    std::string Accept()
    {
        m_peer = m_camera.Accept();
        return m_peer.ReceiveHeader();
    }

    // The codes are mu-law already, so a speaker set to mu-law has nothing to convert and a test
    // can look for the same text on the wire.
    void Say(std::string_view codes) { m_speaker->PushSamples(BubbleType::G711MuLaw, AsBytes(codes), -1); }

    void KeepSilent()
    {
        // The length of the log is taken once, when the lambda is made, so the disconnect of an
        // earlier round does not count. Moving by 100 ms a look reaches the limit of silence
        // without the test knowing it.
        ASSERT_TRUE(test::WaitUntil([&, logged = m_log.Text().size()] {
            m_clock.Advance(100ms);
            return m_log.Text().find("disconnect from", logged) != std::string::npos;
        }));
    }

    test::TcpListener m_camera;
    test::TcpPeer m_peer;
    // Declared last and so destroyed first, while the connection, the listener and the device of
    // the base still exist.
    std::unique_ptr<CQVAudioSpeakerBasic> m_speaker;
};

TEST_F(TalkBack, EachVendorHasItsRequestAndItsFraming)
{
    // An empty type or length expects FindHeaderValue to give nothing. An empty body means that
    // nothing is said and only the header is judged.
    const auto expect = [&](const std::string& line, std::string_view type, std::string_view length, const std::string& body) {
        const std::string request = Accept();
        EXPECT_THAT(request, AllOf(StartsWith(line + " HTTP/1.1"), HasSubstr("Authorization: Basic YWRtaW46c2VjcmV0")));
        EXPECT_EQ(FindHeaderValue(request, "Content-Type"), type) << line;
        EXPECT_EQ(FindHeaderValue(request, "Content-Length"), length) << line;
        if (!body.empty())
            Say("word");
        EXPECT_EQ(m_peer.Receive(body.size()), body) << line;
    };
    Start<CQVAudioSpeakerAxis>();
    expect("POST /axis-cgi/audio/transmit.cgi", "audio/basic", "", "word");
    // At 40,000 bits a second the request names no type; a later test expects audio/G726-32 at
    // 32,000.
    Start<CQVAudioSpeakerAxis>({"G.726", 8000, 40'000, 1});
    expect("POST /axis-cgi/audio/transmit.cgi", "", "", "");
    Start<CQVAudioSpeakerDLinkNIPCAM>();
    expect("POST /dev/speaker.cgi", "audio/basic", "9999999", "word");
    Start<CQVAudioSpeakerHIKVision>();
    expect("PUT /ISAPI/System/TwoWayAudio/channels/1/open", "", "", "");
    // This takes a second connection from the same speaker: the first only opens the channel, and
    // the sound goes out on this one although the first got no answer.
    expect("PUT /ISAPI/System/TwoWayAudio/channels/1/audioData", "application/binary; charset=\"UTF-8\"", "", "word");
    Start<CQVAudioSpeakerIpCamHTMP>();
    expect("GET /Chatting.cgi?Chatting=1", "", "", "word");
    Start<CQVAudioSpeakerSonyG6>();
    expect("POST /audio-out/g711_64.cgi", "", "", "word");
    Start<CQVAudioSpeakerZavio>();
    expect("POST /cgi-bin/operator/transmit", "multipart/form-data; boundary=--myboundary", "1055",
           "--myboundary\r\nContent-Type: audio/wav\r\nword--myboundary\r\n");
}

TEST_F(TalkBack, ACTiGetsPartsOf1024Bytes)
{
    Start<CQVAudioSpeakerACTi>();
    const std::string request = Accept();
    EXPECT_THAT(request, StartsWith("POST /cgi-bin/cmd/encoder?SEND_AUDIO "));
    const std::string type(FindHeaderValue(request, "Content-Type"));
    ASSERT_THAT(type, testing::MatchesRegex("multipart/x-mixed-replace;boundary=-{10}\\w{12}"));
    // The end of the boundary is not known beforehand, so the expected part header is built from
    // the one that the request announced.
    const std::string head =
        "\r\n" + type.substr(type.find('=') + 1) + "\r\nContent-Type: audio/pcm\r\nContent-Length: 1024\r\n\r\n";

    // 2500 bytes fill two parts and leave 452. These wait until 572 of the next 600 complete a
    // third part of 1024; the last 28 stay behind and must not be sent as a short part.
    Say(std::string(2500, 'a'));
    Say(std::string(600, 'b'));
    const std::string full = head + std::string(1024, 'a');
    const std::string expected = full + full + head + std::string(452, 'a') + std::string(572, 'b');
    EXPECT_EQ(m_peer.Receive(expected.size()), expected);
}

TEST_F(TalkBack, AnotherProgramHearsTheToneInTheCodingThatTheRequestNames)
{
    const std::string tone = test::RunFfmpeg({"-f", "lavfi", "-i", "sine=400:r=8000:d=0.5", "-f", "s16le", "-"});
    Start<CQVAudioSpeakerAxis>();
    Accept();
    m_speaker->PushAudio(BubbleType::Wave, AsBytes(tone), {8000, 16, 1}, -1);
    // Mu-law takes one byte where the tone has two: half a second is 8000 bytes of tone and 4000
    // on the wire.
    const std::string heard =
        test::RunFfmpeg({"-f", "mulaw", "-ar", "8000", "-i", "-", "-f", "s16le", "-"}, m_peer.Receive(tone.size() / 2));
    ASSERT_EQ(heard.size(), tone.size());
    const auto sample = [](const std::string& pcm, size_t at) {
        // The low byte comes first and only the high byte has a sign: 0x38 0xFF gives -1 * 256 +
        // 56 = -200.
        return static_cast<int8_t>(pcm[at + 1]) * 256 + uint8_t(pcm[at]);
    };
    // Mu-law loses precision, so the samples can only be close, not equal.
    for (size_t at = 0; at < tone.size(); at += 2)
        ASSERT_NEAR(sample(heard, at), sample(tone, at), 160) << at;

    Start<CQVAudioSpeakerAxis>({"G.726", 8000, 32'000, 1});
    EXPECT_EQ(FindHeaderValue(Accept(), "Content-Type"), "audio/G726-32");
    // A rate of 0 leaves nothing to convert by. The sound has to be dropped whole, since the next
    // bytes received must be exactly "coded".
    m_speaker->PushAudio(BubbleType::Wave, AsBytes(tone.substr(0, 2)), {0, 16, 1}, -1); // cannot be converted
    m_speaker->PushAudio(BubbleType::G726, AsBytes("coded"), {8000, 4, 1}, -1);
    EXPECT_EQ(m_peer.Receive(5), "coded");
}

TEST_F(TalkBack, SilenceClosesTheRequestAndSoundOpensItAgain)
{
    Start<CQVAudioSpeakerAxis>();
    std::string opening; // the sound that opened this round's request
    for (int round = 0; round < 4; ++round)
    {
        // This camera wants a new nonce for every request, and never answers one that it accepts.
        Accept();
        // With stale=true the refusal blames the nonce and not the login, so the speaker is to ask
        // again with the new one. The round number tells the nonces apart.
        m_peer.Send("HTTP/1.1 401 No\r\nWWW-Authenticate: Digest realm=\"r\", nonce=\"n" + std::to_string(round) +
                    "\", stale=true\r\n\r\n");
        // That sound goes out on the refused request unless the refusal is read first; then it waits for the next request.
        const std::string refused = m_peer.ReceiveToEnd();
        EXPECT_THAT(refused, testing::AnyOf("", opening));
        // In the first round both strings are empty and "word" comes alone. Later, if "more" went
        // out on the refused request, again only "word" follows; if not, the new request has to
        // bring "moreword", so the opening sound is neither lost nor sent twice.
        const std::string carried = refused.empty() ? opening : "";
        EXPECT_THAT(Accept(), HasSubstr("nonce=\"n" + std::to_string(round)));
        Say("word");
        EXPECT_EQ(m_peer.Receive(carried.size() + 4), carried + "word");
        KeepSilent();
        EXPECT_EQ(m_peer.ReceiveToEnd(), "");
        // A request closed for silence is only a pause, and the speaker still counts as connected.
        EXPECT_TRUE(m_speaker->IsConnected());
        Say(opening = "more");
    }
}

TEST_F(TalkBack, ARefusedRequestIsNotRepeated)
{
    Start<CQVAudioSpeakerAxis>();
    Accept();
    m_peer.Send("HTTP/1.1 503 Busy\r\n\r\n");
    // Returns once the speaker has closed its side. Unlike after a silence, it must then count as
    // disconnected.
    m_peer.ReceiveToEnd();
    EXPECT_TRUE(test::WaitUntil([&] { return !m_speaker->IsConnected(); }));
    EXPECT_TRUE(m_log.Contains("failed : http status 503"));
}

TEST_F(TalkBack, CanonPostsPacketsAndNamesTheSessionOfTheLastReply)
{
    Start<CQVAudioSpeakerCanon>();
    EXPECT_THAT(Accept(), StartsWith("GET /admin/-set-?pt=4&hb10=1&em=2 "));
    m_peer.Send(kOk);
    // Only the connection is taken here; expectPost reads the header. The posts that follow share
    // this one connection.
    m_peer = m_camera.Accept();

    const auto expectPost = [&](std::string_view session, size_t packets, char counter) {
        const std::string request = m_peer.ReceiveHeader();
        EXPECT_THAT(request, StartsWith("POST /-wvaudio-01-/recv?l=100&c=g711ulaw&s=x-wva-100" + std::string(session) + " "));
        std::string body;
        // A chunk of hexadecimal 56 is 86 bytes: five fixed ones, the counter and 80 of sound. The
        // literal needs its length of 9 spelled out, because it holds zero bytes.
        while (packets-- > 0)
            body += std::string("56\r\n\2\0\0\0\0", 9) + counter + std::string(80, 'a') + "\r\n";
        body += "0\r\n\r\n";
        EXPECT_EQ(FindHeaderValue(request, "Content-Length"), std::to_string(body.size()));
        EXPECT_EQ(m_peer.Receive(body.size()), body);
    };
    // The body is a chunk of 6 bytes that ends in 1 and the given session: 1 * 256 + 1 is the 257
    // that the next post has to name. It goes out byte by byte, so the speaker has to gather the
    // reply from pieces.
    const auto reply = [&](char session) {
        for (const char byte : std::string("HTTP/1.1 200 OK\r\nX: 6\r\n\r\n6\r\n\t\0\0\0\1", 33) + session + "\r\n0\r\n\r\n")
            m_peer.Send({&byte, 1});
    };

    // 4000 bytes are 50 packets of 80, which the three posts below carry as 22, 22 and 6. The
    // first has no reply behind it and so names no session.
    Say(std::string(4000, 'a'));
    expectPost("", 22, 0);
    reply(1);
    expectPost("&i=257", 22, 0);
    reply(2);
    Say(std::string(10, 'a'));
    expectPost("&i=258", 6, 10);
    m_peer.Send("HTTP/1.1 403 Forbidden\r\n\r\n");
    EXPECT_TRUE(test::WaitUntil([&] { return m_log.Contains("audio not accepted"); }));
}

using SIPCall = EndpointTest;

TEST_F(SIPCall, CarriesSoundBothWaysAndHangsUp)
{
    test::SipIntercom intercom(3);
    m_device.GetAudioOutSettings() = kMuLaw;
    CQVSIPBasic& call = *m_device.Attach(std::make_unique<CQVSIPVivotek>());
    call.SetPort(intercom.Port());
    call.SetCallNumber(3);
    call.CreateAudioIn()->SetSettings(kMuLaw);
    call.CreateSpeaker()->SetSettings(kMuLaw);
    BubbleCollector heard(*call.GetAudioIn());
    m_device.StartDevice();

    const std::string word(160, '\x25');
    // The speaker gets linear sound and has to code it again. Decoding and coding mu-law gives the
    // same code back, so the word can be looked for byte by byte in what the intercom returns.
    const CQVBuffer linear = g711::DecodeMuLaw(AsBytes(word));
    // The word is pushed at each look, because sound pushed before the call stands may be lost.
    ASSERT_TRUE(test::WaitUntil([&] {
        call.GetSpeaker()->PushAudio(BubbleType::Wave, linear, {8000, 16, 1}, -1);
        CQVThread::Sleep(10); // about the pace of speech
        return !heard.Get().empty() && Contains(heard.GetPayloads().back(), word);
    })) << m_log.Text();
    EXPECT_EQ(heard.Get().back().GetType(), BubbleType::G711MuLaw);
    EXPECT_TRUE(call.IsConnected() && call.GetAudioIn()->IsConnected() && call.GetSpeaker()->IsConnected());
    m_device.StopDevice();
    EXPECT_TRUE(intercom.Process().WaitForOutput("session closed"));
}

// The door stops ringing at once, the operator is told why, and the next attempt is a new call.
TEST_F(SIPCall, ACallThatRingsUnansweredIsCancelledAndSaid)
{
    test::SipIntercom intercom(4, false);
    const auto owned = std::make_unique<CQVSIPLinkcom>();
    CQVSIPLinkcom& call = *owned;
    call.SetDevice(&m_device);
    call.SetPort(intercom.Port());
    call.SetCallNumber(4);
    call.Start();
    // Either text ends the wait, so a call that is refused instead of unanswered fails at the
    // checks below and not by a time-out here.
    ASSERT_TRUE(test::WaitUntil([&] { return m_log.Contains("call refused") || m_log.Contains("no answer after"); }))
        << m_log.Text();
    EXPECT_TRUE(m_log.Contains("send cancel"));
    // MatchesRegex has to match the whole log, and a dot does not match a line break, hence the
    // groups at both ends.
    EXPECT_THAT(m_log.Text(), testing::MatchesRegex("(.|\n)*receives nothing : timed out \\(no answer after [0-9]+ s\\)(.|\n)*"));
    EXPECT_EQ(call.GetFault().code, LinkFault::TimedOut);
    EXPECT_FALSE(call.IsConnected());
    EXPECT_TRUE(intercom.Process().WaitForOutput("session closed")) << intercom.Process().Output();
    // The stream says its fault in the log and then journals it: the record may come a moment after the line.
    EXPECT_TRUE(test::WaitUntil([&] {
        return std::ranges::any_of(m_app.GetJournal(), [](const test::TestApp::JournalRecord& record) {
            return record.category == "STREAM" && record.subCategory == "ERROR";
        });
    }));
}

// A refused call starts no sound stream, which would then say that no sound came; an accepted one starts both. A door that has
// lost the call answers the keep-alive with 481: the call ends with its sound, and is dialled again at once, not after 30 s of
// silence.
TEST_F(SIPCall, StartsItsSoundStreamsOnlyWhileTheDoorHoldsTheCall)
{
    CQVSocketUDP door;
    const uint16_t port = test::FreePort();
    ASSERT_TRUE(door.Create(CQVSocketUDP::Mode::Unicast, port));
    CQVSIPBasic& call = *m_device.Attach(std::make_unique<CQVSIPLinkcom>());
    call.SetPort(port);
    CQVFluxBasic* sounds[] = {call.CreateAudioIn(), call.CreateSpeaker()};
    const auto started = [&] { return std::ranges::count_if(sounds, &CQVFluxBasic::IsStarted); };
    m_device.StartDevice();

    // The next request of that method. The clock runs as it does, so a redial after a pause of 30 s would not come.
    CQVSocketUDP::TUDPData request;
    // Datagrams of other methods are read and dropped on the way. The one that matches stays in
    // request, where answer finds its sender and headers.
    const auto next = [&](std::string_view method) {
        return test::WaitUntil([&] {
            while (door.PopDatagram(request))
                if (request.data.GetText().starts_with(std::string(method) + " "))
                    return true;
            return false;
        });
    };
    // CSeq and Call-ID are copied from the request, since a SIP client uses them to match a reply
    // to what it sent. The body needs no length here: over UDP it ends with the datagram.
    const auto answer = [&](std::string_view status, std::string_view body = {}) {
        const std::string_view text = request.data.GetText();
        const std::string reply = "SIP/2.0 " + std::string(status) + "\r\nCSeq: " + std::string(FindHeaderValue(text, "CSeq")) +
                                  "\r\nCall-ID: " + std::string(FindHeaderValue(text, "Call-ID")) + "\r\n\r\n" +
                                  std::string(body);
        door.SendTo(std::array{AsBytes(reply)}, request.sender);
    };

    ASSERT_TRUE(next("INVITE"));
    answer("486 Busy Here");
    ASSERT_TRUE(WaitForLog("call refused : 486 Busy Here"));
    EXPECT_EQ(started(), 0);

    ASSERT_TRUE(next("INVITE"));
    answer("200 OK", "m=audio 4000 RTP/AVP 0\r\n");
    ASSERT_TRUE(test::WaitUntil([&] { return call.IsConnected() && started() == 2; })) << m_log.Text();

    // Makes the keep-alive due now instead of after a real wait.
    m_clock.Advance(std::chrono::milliseconds(CQVSIPClient::kKeepAlivePeriodMs));
    ASSERT_TRUE(next("OPTIONS"));
    answer("481 Call/Transaction Does Not Exist");
    EXPECT_TRUE(next("INVITE")) << m_log.Text();
    EXPECT_TRUE(m_log.Contains("the device lost the call : 481 Call/Transaction Does Not Exist"));
    // The new INVITE has not been answered, so the streams of the lost call have to be stopped and
    // none started for the new one.
    EXPECT_EQ(started(), 0);
    m_device.StopDevice();
    // The door never sends sound, so a sound stream left running without a call could give itself
    // away by this line.
    EXPECT_FALSE(m_log.Contains("no data for"));
}

TEST_F(SIPCall, HoldsWithoutAnAudioInObject)
{
    test::SipIntercom intercom(0);
    const auto owned = std::make_unique<CQVSIPLinkcom>(); // delete stops it
    CQVSIPLinkcom& call = *owned;
    call.SetDevice(&m_device);
    call.SetPort(intercom.Port());
    call.Start();
    ASSERT_TRUE(WaitForAudits(AuditEvent::StreamConnected, 1));
    // Four steps of 9 s add up to 36 s, longer than the 30 s of silence that would end a call.
    // Waiting for fresh data after each step keeps the clock from running ahead of the sound.
    for (int round = 0; round < 4; ++round)
    {
        m_clock.Advance(9s);
        CQVFlowStat flow;
        // The comma runs TransferFlowStat at each look, before the count is compared.
        ASSERT_TRUE(test::WaitUntil([&] { return call.TransferFlowStat(flow), flow.GetCounts().received > 5000; }));
    }
    EXPECT_EQ(m_app.CountAudits(AuditEvent::StreamDisconnected), 0u);
}

} // namespace
