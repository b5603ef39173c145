#include "Network/Protocols/ONVIF/OnvifXml.h"
#include "Network/Protocols/ONVIF/QVOnvifClient.h"
#include "System/Text/Format.h"
#include "support/Certificate.h"
#include "support/LogCapture.h"
#include "support/NetworkNamespace.h"
#include "support/OnvifCamera.h"

using onvif::DecodeDeviceText;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

namespace
{

constexpr uint32_t kPatienceMs = test::kPatience.count();

// The camera's side is in UTF-8.
const std::string kPassword = "a&<é€";
const std::string kPasswordUtf8 = "a&<\xC3\xA9\xE2\x82\xAC";

class OnvifClient : public testing::Test
{
protected:
    void StartCamera(test::Arguments options = {})
    {
        options.insert(options.end(), {"--user", "r&d", "--password", kPasswordUtf8});
        camera.emplace(options);
        client.SetAddress("127.0.0.1", camera->Port());
        client.SetAuthentication(true, "r&d", kPassword);
    }

    void OpenSession(const test::Arguments& options = {})
    {
        StartCamera(options);
        ASSERT_TRUE(client.OpenSession(capabilities)) << camera->LastRequest();
        main.token = "main0";
    }

    // Whether the request was sent and its reader reports a success.
    template <class... Parameters, class... Values>
    bool Read(bool sent, OnvifReply (CQVOnvifClient::*reader)(Parameters...), Values&&... values)
    {
        return sent && client.Await([&] { return (client.*reader)(values...); }, kPatienceMs);
    }

    // What the camera made of a request without a result.
    std::string Heard(bool sent)
    {
        EXPECT_TRUE(Read(sent, &CQVOnvifClient::ReadResponse));
        return camera->LastRequest();
    }

    void ExpectWholeSequence();

    std::optional<test::OnvifCamera> camera;
    CQVOnvifClient client;
    TOnvifCapabilities capabilities;
    TOnvifProfile main;
};

void OnvifClient::ExpectWholeSequence()
{
    EXPECT_THAT(capabilities, testing::FieldsAre(1, 2, false, true, true));

    std::vector<TOnvifVideoSource> sources;
    ASSERT_TRUE(Read(client.SendGetVideoSources(), &CQVOnvifClient::ReadGetVideoSources, sources, 16));
    EXPECT_THAT(sources, ElementsAre(testing::FieldsAre("source0", 29, TOnvifSize{1920, 1080})));

    std::vector<TOnvifProfile> profiles;
    ASSERT_TRUE(Read(client.SendGetProfiles(), &CQVOnvifClient::ReadGetProfiles, profiles, 32));
    ASSERT_EQ(profiles.size(), 3u);
    const TOnvifProfile& still = profiles[1];
    EXPECT_EQ(still.videoEncoder.encoding, OnvifEncoding::Jpeg);
    EXPECT_FALSE(still.audioSource.present || still.audioEncoder.present || still.ptz.present);
    const TOnvifProfile& full = profiles[2];
    EXPECT_EQ(std::tie(full.token, full.name, full.fixed), std::tuple("main0", "main0 name", true));
    EXPECT_EQ(std::tie(full.videoSource.sourceToken, full.videoSource.x, full.videoSource.y), std::tuple("source0", 8, 4));
    EXPECT_EQ(std::tie(full.audioSource.sourceToken, full.ptz.token), std::tuple("line", "head"));
    EXPECT_EQ(std::tie(full.audioEncoder.encoding, full.audioEncoder.bitRate), std::tuple(OnvifEncoding::G711, 64));

    std::string uri;
    ASSERT_TRUE(Read(client.SendGetStreamUri(full, OnvifTransport::Rtsp), &CQVOnvifClient::ReadGetStreamUri, uri));
    EXPECT_EQ(uri, "rtsp://192.0.2.1/main0?a=1&b=2");
    EXPECT_EQ(camera->LastRequest(), "GetStreamUri main0 RTSP");
    EXPECT_THAT(camera->Requests("refused"), testing::IsEmpty());
}

TEST_F(OnvifClient, ReachesTheStreamOfACameraWhoseClockIsWrong)
{
    ASSERT_NO_FATAL_FAILURE(OpenSession());
    ExpectWholeSequence();
}

TEST_F(OnvifClient, ReadsChunkedRepliesWithOtherPrefixesOverTls)
{
    const test::Certificate certificate;
    client.SetSecure(true);
    ASSERT_NO_FATAL_FAILURE(OpenSession({"--unusual", "--tls", certificate.Path(), certificate.KeyPath()}));
    ExpectWholeSequence();
}

TEST_F(OnvifClient, AsksForTheClockAgainSignedAndOnlyOnce)
{
    StartCamera({"--signed-clock"});
    CQVTime utc(0);
    CQVTime local(0);
    ASSERT_TRUE(Read(client.SendGetSystemDateAndTime(), &CQVOnvifClient::ReadGetSystemDateAndTime, &utc, &local));
    EXPECT_NEAR(CQVTime().GetDifferenceMs(utc), 600'000, 100'000);
    EXPECT_EQ(local.GetDifferenceMs(utc), 7'200'000);

    client.SetAuthentication(true, "r&d", "wrong");
    EXPECT_FALSE(client.SynchroniseClock());
    EXPECT_THAT(camera->Requests(),
                ElementsAre("refused GetSystemDateAndTime: unsigned", "GetSystemDateAndTime",
                            "refused GetSystemDateAndTime: unsigned", "refused GetSystemDateAndTime: wrong password"));
}

// And names the failure.
TEST_F(OnvifClient, AFailedExchangeLeavesTheResultsAlone)
{
    ASSERT_NO_FATAL_FAILURE(OpenSession());
    std::vector<TOnvifProfile> profiles(7);
    const auto read = [&] { return client.ReadGetProfiles(profiles, 2); };
    for (const auto& [way, fault] : {std::pair("fault", TLinkFault{LinkFault::Refusal, "ter:InvalidArgVal"}),
                                     std::pair("denied", TLinkFault{LinkFault::Unauthorized, "401 Unauthorized"}),
                                     std::pair("empty", TLinkFault{LinkFault::Refusal, "no GetProfilesResponse"}),
                                     std::pair("drop", TLinkFault{LinkFault::Closed})})
    {
        camera->Answer("GetProfiles", way);
        ASSERT_TRUE(client.SendGetProfiles());
        OnvifReply reply{};
        ASSERT_TRUE(test::WaitUntil([&] { return (reply = read()) != OnvifReply::Pending; })) << way;
        EXPECT_EQ(reply, OnvifReply::Failure) << way;
        EXPECT_EQ(client.GetFault(), fault) << way;
    }

    camera->Answer("GetProfiles", "stall");
    EXPECT_FALSE(client.SendGetProfiles() && client.Await(read, 50));
    EXPECT_EQ(client.GetFault(), TLinkFault{LinkFault::TimedOut});
    EXPECT_EQ(read(), OnvifReply::Pending);
    EXPECT_EQ(profiles.size(), 7u);

    camera->Answer("GetProfiles", "normal");
    EXPECT_TRUE(client.SendGetProfiles() && client.Await(read, kPatienceMs));
    EXPECT_EQ(profiles.size(), 2u);
    EXPECT_EQ(client.GetFault(), TLinkFault{});

    camera.reset();
    EXPECT_FALSE(client.SendGetProfiles());
    EXPECT_EQ(read(), OnvifReply::Failure);
    EXPECT_EQ(client.GetFault(), TLinkFault{LinkFault::Refused});
}

TEST_F(OnvifClient, NamesARefusedLoginWhereverTheCameraRefusesIt)
{
    for (const test::Arguments& options : {test::Arguments{}, test::Arguments{"--signed-clock"}})
    {
        StartCamera(options);
        client.SetAuthentication(true, "r&d", "wrong");
        EXPECT_FALSE(client.OpenSession(capabilities));
        EXPECT_EQ(client.GetFault(), (TLinkFault{LinkFault::Unauthorized, "ter:NotAuthorized"})) << camera->LastRequest();
    }
}

TEST_F(OnvifClient, ReadsTheEncoderOptionsAndWritesAConfigurationBackAsItCame)
{
    ASSERT_NO_FATAL_FAILURE(OpenSession());
    std::vector<TOnvifVideoEncoderOptions> options;
    ASSERT_TRUE(Read(client.SendGetVideoEncoderConfigurationOptions(&main, nullptr),
                     &CQVOnvifClient::ReadGetVideoEncoderConfigurationOptions, options, 1));
    const auto& [quality, jpeg, mpeg4, h264, h264Profile, mpeg4Profile] = options.at(0);
    using Range = TOnvifRange;
    EXPECT_EQ(quality, (Range{1, 11}));
    EXPECT_THAT(jpeg.resolutions, ElementsAre(TOnvifSize{640, 480}, TOnvifSize{352, 288}));
    EXPECT_THAT(jpeg.ranges, testing::FieldsAre(Range{1, 20}, Range{1, 4}, Range{64, 8192}, Range{}));
    EXPECT_THAT(h264.ranges, testing::FieldsAre(Range{1, 20}, Range{1, 4}, Range{64, 8192}, Range{2, 60}));
    EXPECT_FALSE(mpeg4.present);
    EXPECT_EQ(h264Profile, "Baseline");

    std::vector<TOnvifVideoEncoderConfiguration> encoders;
    ASSERT_TRUE(
        Read(client.SendGetVideoEncoderConfigurations(), &CQVOnvifClient::ReadGetVideoEncoderConfigurations, encoders, 32));
    EXPECT_EQ(Heard(client.SendSetVideoEncoderConfiguration(encoders.at(2))),
              "SetVideoEncoderConfiguration enc-main0 H264 1280x720 4 12 2 3000 33 High 239.1.2.3 65535 5 true PT60S");
    EXPECT_EQ(Heard(client.SendSetVideoEncoderConfiguration(encoders.at(1))),
              "SetVideoEncoderConfiguration enc-still0 JPEG 640x480 4 12 2 3000 239.1.2.3 65535 5 true PT60S");
}

TEST_F(OnvifClient, ChangesAnAddress)
{
    ASSERT_NO_FATAL_FAILURE(OpenSession());
    std::vector<TOnvifNetworkInterface> interfaces;
    ASSERT_TRUE(Read(client.SendGetNetworkInterfaces(), &CQVOnvifClient::ReadGetNetworkInterfaces, interfaces, 8));
    ASSERT_THAT(interfaces,
                ElementsAre(testing::FieldsAre("if0", true, "eth0", "02:00:00:00:00:00", true, "10.9.0.7", 16, true),
                            testing::FieldsAre("if1", true, "eth1", "02:00:00:00:00:01", true, "10.0.1.5", 24, false)));
    bool reboot = false;
    for (const TOnvifNetworkInterface& settings : interfaces)
        EXPECT_TRUE(Read(client.SendSetNetworkInterfaces(settings), &CQVOnvifClient::ReadSetNetworkInterfaces, reboot));
    EXPECT_TRUE(reboot);
    EXPECT_THAT(camera->Requests("Set"), ElementsAre("SetNetworkInterfaces if0 true true true 10.9.0.7 16",
                                                     "SetNetworkInterfaces if1 true true false 10.0.1.5 24"));
    EXPECT_EQ(Heard(client.SendSystemReboot()), "SystemReboot");
}

TEST_F(OnvifClient, ChangesAPasswordAndLogsNoSecret)
{
    const test::LogCapture log(LogLevel::Debug);
    ASSERT_NO_FATAL_FAILURE(OpenSession());
    std::vector<TOnvifUser> users;
    ASSERT_TRUE(Read(client.SendGetUsers(), &CQVOnvifClient::ReadGetUsers, users, 8));
    ASSERT_THAT(users, ElementsAre(testing::FieldsAre("r&d", "", OnvifUserLevel::Administrator),
                                   testing::FieldsAre("guest", "", OnvifUserLevel::Other)));
    users[0].password = "open <sésame";
    EXPECT_EQ(Heard(client.SendSetUser(users[0])), "SetUser r&d open <s\xC3\xA9same Administrator");

    EXPECT_FALSE(Read(client.SendSystemReboot(), &CQVOnvifClient::ReadResponse));
    client.SetAuthentication(true, "r&d", users[0].password);
    EXPECT_EQ(Heard(client.SendSystemReboot()), "SystemReboot");

    EXPECT_THAT(log.Text(), HasSubstr("<SetUser"));
    EXPECT_THAT(log.Text(), Not(HasSubstr("same<")));
    EXPECT_THAT(log.Text(), Not(HasSubstr("=</Password>")));
}

TEST_F(OnvifClient, MovesTheCameraAndKeepsPresets)
{
    ASSERT_NO_FATAL_FAILURE(OpenSession());
    EXPECT_EQ(Heard(client.SendContinuousMove(main, {0, -0.1F, 0})), "ContinuousMove 0.000000 -0.100000 0.000000");
    EXPECT_EQ(Heard(client.SendStop(main)), "Stop");
    EXPECT_EQ(Heard(client.SendRelativeMove(main, {0.1F, 0, 0})), "RelativeMove 0.100000 0.000000 -");
    EXPECT_EQ(Heard(client.SendRelativeMove(main, {0, 0, 0.5F})), "RelativeMove - - 0.500000");
    EXPECT_EQ(Heard(client.SendAbsoluteMove(main, {-0.75F, 0.5F, 1})), "AbsoluteMove -0.750000 0.500000 1.000000");
    TOnvifVector position;
    EXPECT_TRUE(Read(client.SendGetStatus(main), &CQVOnvifClient::ReadGetStatus, position));
    EXPECT_EQ(position, (TOnvifVector{-0.75F, 0.5F, 1}));

    std::string token;
    ASSERT_TRUE(Read(client.SendSetPreset(main, kPassword, ""), &CQVOnvifClient::ReadSetPreset, token));
    EXPECT_EQ(camera->LastRequest(), "SetPreset p&1 " + kPasswordUtf8);
    EXPECT_EQ(Heard(client.SendSetPreset(main, "door", token)), "SetPreset p&1 door");
    EXPECT_EQ(Heard(client.SendGotoPreset(main, token, 0.5F)), "GotoPreset p&1 0.500000 0.500000 0.500000");
    EXPECT_EQ(Heard(client.SendRemovePreset(main, token)), "RemovePreset p&1");
}

// Every text that goes into a request, in every request that holds one: a token that the device gave, kept with its entities so
// that it gets back what it said, or a text that an operator typed. Nothing in it becomes markup, and a control character that
// XML cannot hold is left out rather than making the request unreadable.
TEST_F(OnvifClient, SendsEveryTextAsTextWhateverItHolds)
{
    struct Case
    {
        std::string fromDevice; // as the device's XML had it
        std::string text;       // what it means, and what an operator may type
    };
    const Case cases[] = {
        {"</PresetToken><Inject a=\"1\">&amp;", "</PresetToken><Inject a=\"1\">&"},
        {"\"it's\" & more", "\"it's\" & more"},
        {"q&amp;1&#38;&#x26;", "q&1&&"},
        {"x]]>y&nosemicolon", "x]]>y&nosemicolon"},
        {"&bogus;&#0;&#xD800;", "&bogus;&#0;&#xD800;"},
        {"tab\there\r\nline\x01\x1b[2J\x7f", "tab\there\r\nline\x01\x1b[2J\x7f"},
    };
    // What the camera keeps of a text, and how its line shows that.
    const auto kept = [](std::string text) {
        std::erase_if(text, [](char c) { return c >= 0 && c < 0x20 && c != '\t' && c != '\n' && c != '\r'; });
        return text;
    };
    const auto line = [&](const std::string& text) {
        std::string shown;
        for (const char c : kept(text))
            shown += c >= 0 && c < 0x20 ? Format("\\x%02x", c) : std::string(1, c);
        return shown;
    };
    const auto refused = [&](bool sent) {
        EXPECT_FALSE(Read(sent, &CQVOnvifClient::ReadResponse));
        return camera->LastRequest();
    };
    using Plain = bool (CQVOnvifClient::*)();
    constexpr std::pair<std::string_view, Plain> kUnsigned[] = {
        {"GetNetworkInterfaces", &CQVOnvifClient::SendGetNetworkInterfaces},
        {"GetUsers", &CQVOnvifClient::SendGetUsers},
        {"GetRelayOutputs", &CQVOnvifClient::SendGetRelayOutputs},
        {"GetVideoSources", &CQVOnvifClient::SendGetVideoSources},
        {"GetProfiles", &CQVOnvifClient::SendGetProfiles},
        {"GetVideoEncoderConfigurations", &CQVOnvifClient::SendGetVideoEncoderConfigurations},
        {"SystemReboot", &CQVOnvifClient::SendSystemReboot}};

    for (const Case& each : cases)
    {
        SCOPED_TRACE(each.fromDevice);
        const std::string heard = line(each.text);
        // The user name is in the signature of every request, the clock's and the capabilities' among them.
        camera.emplace(test::Arguments{"--user", kept(each.text), "--password", "secret"});
        client.SetAddress("127.0.0.1", camera->Port());
        client.SetAuthentication(true, each.text, "secret");
        ASSERT_TRUE(client.OpenSession(capabilities)) << camera->LastRequest();
        main.token = "main0";
        for (const auto& [name, send] : kUnsigned)
            EXPECT_EQ(Heard((client.*send)()).substr(0, name.size()), name);

        TOnvifProfile hostile;
        hostile.token = each.fromDevice;
        const std::string noPtz = ": no PTZ in profile " + heard;
        EXPECT_EQ(refused(client.SendAbsoluteMove(hostile, {})), "refused AbsoluteMove" + noPtz);
        EXPECT_EQ(refused(client.SendRelativeMove(hostile, {0.1F, 0, 0})), "refused RelativeMove" + noPtz);
        EXPECT_EQ(refused(client.SendContinuousMove(hostile, {})), "refused ContinuousMove" + noPtz);
        EXPECT_EQ(refused(client.SendStop(hostile)), "refused Stop" + noPtz);
        EXPECT_EQ(refused(client.SendGetStatus(hostile)), "refused GetStatus" + noPtz);
        EXPECT_EQ(refused(client.SendGotoPreset(hostile, "p", 1)), "refused GotoPreset" + noPtz);
        EXPECT_EQ(refused(client.SendSetPreset(hostile, "door", "")), "refused SetPreset" + noPtz);
        EXPECT_EQ(refused(client.SendRemovePreset(hostile, "p")), "refused RemovePreset" + noPtz);

        // A preset's token is a stored text, as an operator's.
        const std::string noPreset = ": no such preset " + heard;
        EXPECT_EQ(refused(client.SendGotoPreset(main, each.text, 0.5F)), "refused GotoPreset" + noPreset);
        EXPECT_EQ(refused(client.SendSetPreset(main, "door", each.text)), "refused SetPreset" + noPreset);
        EXPECT_EQ(refused(client.SendRemovePreset(main, each.text)), "refused RemovePreset" + noPreset);
        EXPECT_EQ(DecodeDeviceText(each.fromDevice), each.text);
        std::string token;
        ASSERT_TRUE(Read(client.SendSetPreset(main, each.text, ""), &CQVOnvifClient::ReadSetPreset, token));
        EXPECT_THAT(camera->LastRequest(), testing::EndsWith(" " + heard));
        EXPECT_EQ(Heard(client.SendSetRelayOutputState(each.fromDevice, true)), "SetRelayOutputState " + heard + " active");

        std::string uri;
        EXPECT_FALSE(Read(client.SendGetStreamUri(hostile, OnvifTransport::Rtsp), &CQVOnvifClient::ReadGetStreamUri, uri));
        EXPECT_EQ(camera->LastRequest(), "refused GetStreamUri: no such stream " + heard);
        TOnvifVideoEncoderConfiguration encoder;
        encoder.token = each.fromDevice;
        EXPECT_EQ(refused(client.SendGetVideoEncoderConfigurationOptions(&hostile, nullptr)),
                  "refused GetVideoEncoderConfigurationOptions: no such profile " + heard);
        EXPECT_EQ(refused(client.SendGetVideoEncoderConfigurationOptions(nullptr, &encoder)),
                  "refused GetVideoEncoderConfigurationOptions: no such configuration " + heard);

        std::vector<TOnvifVideoEncoderConfiguration> encoders;
        ASSERT_TRUE(
            Read(client.SendGetVideoEncoderConfigurations(), &CQVOnvifClient::ReadGetVideoEncoderConfigurations, encoders, 8));
        encoder = encoders.at(2);
        encoder.token = each.fromDevice;
        encoder.name = each.fromDevice + " name";
        encoder.codecProfile = encoder.multicastAddress = encoder.sessionTimeout = each.fromDevice;
        EXPECT_EQ(Heard(client.SendSetVideoEncoderConfiguration(encoder)),
                  Format("SetVideoEncoderConfiguration %s H264 1280x720 4 12 2 3000 33 %s %s 65535 5 true %s", heard.c_str(),
                         heard.c_str(), heard.c_str(), heard.c_str()));

        const TOnvifNetworkInterface settings{.token = each.fromDevice, .ipv4Enabled = true, .address = each.text};
        bool reboot = false;
        EXPECT_TRUE(Read(client.SendSetNetworkInterfaces(settings), &CQVOnvifClient::ReadSetNetworkInterfaces, reboot));
        EXPECT_EQ(camera->LastRequest(), "SetNetworkInterfaces " + heard + " false true false " + heard + " 0");

        // The last, since the camera takes the new password. One that would lose a character is not sent at all.
        const TOnvifUser user{each.text, each.text, OnvifUserLevel::Operator};
        if (kept(each.text) == each.text)
            EXPECT_EQ(Heard(client.SendSetUser(user)), "SetUser " + heard + " " + heard + " Operator");
        else
        {
            EXPECT_FALSE(client.SendSetUser(user));
            EXPECT_EQ(client.GetFault(), (TLinkFault{LinkFault::Refusal, "a control character in the user name or password"}));
            EXPECT_THAT(camera->Requests(), Not(testing::Contains(testing::StartsWith("SetUser"))));
        }
        EXPECT_THAT(camera->Requests(), Not(testing::Contains(testing::StartsWith("malformed"))));
    }
}

// The device speaks UTF-8 and the configuration keeps Windows-1252: a preset's token is converted both ways.
TEST_F(OnvifClient, KeepsAPresetTokenInTheServersCodePageAndSendsItInUtf8)
{
    ASSERT_NO_FATAL_FAILURE(OpenSession({"--preset-prefix", "caf\xC3\xA9&\xE2\x82\xAC"}));
    std::string token;
    ASSERT_TRUE(Read(client.SendSetPreset(main, "Entrée", ""), &CQVOnvifClient::ReadSetPreset, token));
    EXPECT_EQ(token, "café&€1");
    EXPECT_EQ(camera->LastRequest(), "SetPreset caf\xC3\xA9&\xE2\x82\xAC"
                                     "1 Entr\xC3\xA9"
                                     "e");
    EXPECT_EQ(Heard(client.SendGotoPreset(main, token, 0.5F)), "GotoPreset caf\xC3\xA9&\xE2\x82\xAC"
                                                               "1 0.500000 0.500000 0.500000");
    EXPECT_EQ(Heard(client.SendSetPreset(main, "door", token)), "SetPreset caf\xC3\xA9&\xE2\x82\xAC"
                                                                "1 door");
    EXPECT_EQ(Heard(client.SendRemovePreset(main, token)), "RemovePreset caf\xC3\xA9&\xE2\x82\xAC"
                                                           "1");
}

TEST_F(OnvifClient, SwitchesRelays)
{
    ASSERT_NO_FATAL_FAILURE(OpenSession());
    std::vector<TOnvifRelayOutput> relays;
    ASSERT_TRUE(Read(client.SendGetRelayOutputs(), &CQVOnvifClient::ReadGetRelayOutputs, relays, 32));
    EXPECT_EQ(Heard(client.SendSetRelayOutputState(relays.at(1).token, true)), "SetRelayOutputState relay&1 active");
    EXPECT_EQ(Heard(client.SendSetRelayOutputState(relays.at(0).token, false)), "SetRelayOutputState relay&0 inactive");
}

TEST_F(OnvifClient, DiscoversALargeSiteOnTheChosenAdapterEvenWhenItsPortIsTaken)
{
    if (!test::InOwnNetwork("ip link add v0 type veth peer name v1; ip addr add 10.7.0.1/24 dev v0; ip link set v0 up; "
                            "ip link set v1 up"))
        return;
    const std::string name = "onvif://www.onvif.org/name/";
    const std::string hardware = "onvif://www.onvif.org/hardware/";
    test::Arguments options{"--discovery", "10.7.0.1", name + "Front%20door " + hardware + "M1",
                            hardware + "M1 " + name + "The%20M1", hardware + "M1"};
    options.insert(options.end(), 77, name + "More");
    camera.emplace(options);

    EXPECT_FALSE(client.SendProbe("10.8.0.1"));
    CQVSocketUDP squatter;
    ASSERT_TRUE(squatter.Create(CQVSocketUDP::Mode::Unicast, 50590));
    ASSERT_TRUE(client.SendProbe("10.7.0.1"));
    ASSERT_TRUE(camera->WaitForRequests("Probe", 3));
    EXPECT_THAT(camera->Requests(),
                ElementsAre("Probe dn:NetworkVideoTransmitter from 10.7.0.1 other port",
                            "Probe dn:NetworkVideoDisplay from 10.7.0.1 other port", "Probe dn:Device from 10.7.0.1 other port"));

    std::vector<TOnvifProbeMatch> matches;
    while (matches.size() < 80 && client.WaitForProbeMatch(kPatienceMs))
        matches.push_back(client.ReadProbeMatches().value());
    ASSERT_EQ(matches.size(), 80u);
    EXPECT_THAT(matches[0], testing::FieldsAre("10.7.0.1", "Front door M1", "http://10.7.0.1/a http://[::1]/a"));
    EXPECT_EQ(matches[1].name, "The M1");
    EXPECT_EQ(matches[2].name, " M1");

    squatter.Close();
    ASSERT_TRUE(client.SendProbe("10.7.0.1"));
    EXPECT_TRUE(camera->WaitForRequests("Probe dn:Device from 10.7.0.1 usual port"));
}

} // namespace
