#include "../VendorTest.h"
#include "Periphs/Drivers/AXIS/QVPeriphAXIS.h"
#include "Periphs/Drivers/AXIS/QVVideoAXIS.h"

#include <map>
#include <set>

using testing::ElementsAre;

namespace
{

// A parameter interface on loopback that answers each group from a table. It can ask for a Digest login first, send chunked
// bodies, and cut the reply to a group short.
class ParameterCamera
{
public:
    std::map<std::string, std::string> groups{
        {"Properties.API.HTTP.Version", "Properties.API.HTTP.Version=3\r\n"},
        {"Brand.ProdShortName", "root.Brand.ProdShortName=AXIS P1344\r\n"},
        {"ImageSource.NbrOfSources", "root.ImageSource.NbrOfSources=1\r\n"},
        {"Properties.Image.Rotation", "root.Properties.Image.Rotation=0,180\r\n"},
        {"Properties.Image.Format", "root.Properties.Image.Format=jpeg,mjpeg,h264\r\n"},
        {"Properties.Image.Resolution", "root.Properties.Image.Resolution=640x480,1280x720,640x480,1x1,320x240\r\n"},
        {"PTZ.ImageSource.I0.PTZEnabled", "root.PTZ.ImageSource.I0.PTZEnabled=true\r\n"},
        {"AudioSource.NbrOfSources", "root.AudioSource.NbrOfSources=1\r\n"},
        {"Properties.Audio.Format", "root.Properties.Audio.Format=g711,g726\r\n"},
        {"IOPort", "root.IOPort.I0.Configurable=no\r\nroot.IOPort.I0.Direction=input\r\n"
                   "root.IOPort.I1.Configurable=no\r\nroot.IOPort.I1.Direction=output\r\n"
                   "root.IOPort.I2.Configurable=yes\r\nroot.IOPort.I3.Direction=input\r\n"},
    };
    std::set<std::string> cut;
    bool chunked = false;
    bool digest = false;

    uint16_t Port() const { return m_http.Port(); }
    std::vector<std::string> Heard() const
    {
        std::vector<std::string> groups;
        for (const std::string& target : m_http.Heard())
            groups.push_back(target.substr(target.find("group=") + 6));
        return groups;
    }

private:
    std::string Answer(const std::string& target, const std::string& header) const
    {
        const std::string group = target.substr(target.find("group=") + 6);
        if (digest && header.find("Authorization: Digest") == std::string::npos)
            return "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Digest realm=\"cam\", nonce=\"n1\", qop=\"auth\"\r\n"
                   "Content-Length: 0\r\n\r\n";
        const std::string body = groups.contains(group) ? groups.at(group) : "# Error: no such group\r\n";
        if (cut.contains(group))
            return "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + body;
        if (chunked)
            return "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + Chunk(body.substr(0, 5)) + Chunk(body.substr(5)) +
                   "0\r\n\r\n";
        return test::HttpCamera::Reply(body);
    }

    static std::string Chunk(const std::string& part)
    {
        char size[16];
        std::snprintf(size, sizeof(size), "%zx\r\n", part.size());
        return size + part + "\r\n";
    }

    test::HttpCamera m_http{[this](const std::string& target, const std::string& header) { return Answer(target, header); }};
};

class AxisDetection : public testing::Test
{
protected:
    CQVPeriphBasic& Add(PeriphType type)
    {
        CQVPeriphBasic* device = devices.Add(test::Create(type));
        device->SetAddress("127.0.0.1");
        device->SetPort(camera.Port());
        device->SetCredentials(true, "root", "pass");
        return *device;
    }

    void SaveAndLoad()
    {
        CQVTVX tree;
        devices.SaveConfig(tree);
        devices.LoadConfig(tree);
    }

    static std::vector<CQVGUID> ListStreams(const CQVPeriphBasic& device)
    {
        std::vector<CQVGUID> guids;
        for (const int stream : {0, 1})
        {
            for (const auto& video : *device.GetVideoList(stream))
                guids.push_back(video->GetGUID());
        }
        return guids;
    }

    ParameterCamera camera;
    CQVListPeriphBasic devices{GetDeviceFactory()};
};

TEST_F(AxisDetection, DescribesTheDeviceByItsParameters)
{
    camera.chunked = true;
    CQVPeriphBasic& device = Add(CQVPeriphAXIS_Universal::kType);
    EXPECT_EQ(device.GetTypeName(), "AXIS (VAPIX V3.0)");
    EXPECT_FALSE(device.GetDescriptor().HasVideo(0));
    ASSERT_TRUE(device.AutoDetect());

    const CQVPeriphDescriptor& found = device.GetDescriptor();
    EXPECT_TRUE(device.IsConfigured());
    EXPECT_EQ(found.identity.type, CQVPeriphAXIS_Universal::kType);
    EXPECT_EQ(found.identity.name, "AXIS P1344");
    EXPECT_EQ(found.video.channelCount, 1);
    EXPECT_THAT(found.video.rotations.GetValues(), ElementsAre(0, 180));
    for (const int stream : {0, 1})
    {
        EXPECT_TRUE(found.HasVideoCodec(stream, kCodecMJPEG));
        EXPECT_TRUE(found.HasVideoCodec(stream, kCodecH264));
        EXPECT_FALSE(found.HasVideoCodec(stream, kCodecMPEG4));
        EXPECT_THAT(test::ListSizes(device, stream, kCodecH264), ElementsAre("1280x720", "640x480", "320x240"));
        EXPECT_THAT(test::ListSizes(device, stream, kCodecMPEG4), ElementsAre("1280x720", "640x480", "320x240"));
    }
    EXPECT_THAT(FindVideoCodecCaps(found.video, 0, kCodecH264).qualities.GetValues(), ElementsAre(90, 70, 50, 30, 10));
    EXPECT_TRUE(found.ptz.panTilt && found.ptz.zoom);
    EXPECT_EQ(found.audioIn.channelCount, 1);
    EXPECT_EQ(found.audioOut.channelCount, 1);
    EXPECT_TRUE(found.HasAudioInCodec(kCodecG711Mu) && found.HasAudioInCodec(kCodecG726));
    EXPECT_EQ(found.io, (TIOCaps{.inputs = 1, .outputs = 1, .configurable = 1}));
    ASSERT_NE(device.GetVideoList(0)->GetHead(), nullptr);
    EXPECT_EQ(device.GetVideoList(0)->GetHead()->GetClassName(), "CQVVideoAXIS_5xx");
    EXPECT_EQ(camera.Heard().size(), 11u);
}

TEST_F(AxisDetection, KeepsWhatItFoundOverARestartAndAFailedDetection)
{
    camera.digest = true;
    ASSERT_TRUE(Add(CQVPeriphAXIS_Universal::kType).AutoDetect());
    EXPECT_THAT(camera.Heard(), testing::Contains("Brand.ProdShortName"));
    SaveAndLoad();
    CQVPeriphBasic* device = devices.GetAt(0);
    const CQVPeriphDescriptor detected = device->GetDescriptor();
    const std::vector<CQVGUID> streams = ListStreams(*device);
    ASSERT_FALSE(streams.empty());
    EXPECT_TRUE(device->IsConfigured());
    EXPECT_EQ(detected.identity.name, "AXIS P1344");

    const auto failsLeavingItAlone = [&](const std::string& why) {
        EXPECT_FALSE(device->AutoDetect()) << why;
        EXPECT_TRUE(device->IsConfigured()) << why;
        EXPECT_EQ(device->GetDescriptor().video, detected.video) << why;
        EXPECT_EQ(device->GetDescriptor().identity.name, "AXIS P1344") << why;
        EXPECT_EQ(ListStreams(*device), streams) << why;
        SaveAndLoad();
        device = devices.GetAt(0);
        EXPECT_EQ(device->GetDescriptor().video, detected.video) << why;
        EXPECT_EQ(ListStreams(*device), streams) << why;
    };
    camera.groups["Properties.API.HTTP.Version"] = "Properties.API.HTTP.Version=2\r\n";
    failsLeavingItAlone("version 2");
    camera.groups["Properties.API.HTTP.Version"] = "Properties.API.HTTP.Version=3\r\n";
    for (const std::string group : {"Brand.ProdShortName", "Properties.Image.Resolution"})
    {
        camera.cut = {group};
        failsLeavingItAlone(group);
    }
    device->SetPort(test::TcpListener().Port());
    failsLeavingItAlone("no camera");
}

TEST_F(AxisDetection, LeavesEmptyWhatTheLastQueriesDidNotBring)
{
    camera.cut = {"AudioSource.NbrOfSources", "IOPort"};
    camera.groups["Brand.ProdShortName"] = "root.Brand.ProdShortName=AXIS P1344";
    CQVPeriphBasic& device = Add(CQVPeriphAXIS_Universal::kType);
    ASSERT_TRUE(device.AutoDetect());
    EXPECT_EQ(device.GetTypeName(), "AXIS (VAPIX V3.0)"); // a name without its line end is not taken
    EXPECT_EQ(device.GetDescriptor().audioIn.channelCount, 0);
    EXPECT_EQ(device.GetDescriptor().io, TIOCaps{});
    EXPECT_TRUE(device.GetDescriptor().HasAudioInCodec(kCodecG711Mu));
    EXPECT_TRUE(device.GetDescriptor().HasPTZ());
}

TEST_F(AxisDetection, GivesAServerOneChannelASource)
{
    camera.groups["Brand.ProdShortName"] = "root.Brand.ProdShortName=AXIS Q7404\r\n";
    camera.groups["ImageSource.NbrOfSources"] = "root.ImageSource.NbrOfSources=4\r\n";
    CQVPeriphBasic& server = Add(CQVPeriphAXIS_ServeurUniversal::kType);
    EXPECT_EQ(server.CreateChild(0), nullptr);
    ASSERT_TRUE(server.AutoDetect());
    server.CreateObjects(true);
    ASSERT_EQ(server.GetChildList()->GetSize(), 4);
    for (int channel = 0; channel < 4; ++channel)
    {
        const CQVPeriphBasic& child = *server.GetChildList()->GetAt(channel);
        EXPECT_EQ(child.GetTypeName(), "AXIS Q7404 (" + std::to_string(channel + 1) + ")");
        EXPECT_EQ(child.GetDescriptor().video.channelCount, 1);
        EXPECT_EQ(child.GetDescriptor().audioIn.channelCount, channel == 0 ? 1 : 0);
        EXPECT_EQ(child.GetDescriptor().audioOut.channelCount, channel == 0 ? 1 : 0);
        EXPECT_FALSE(child.GetDescriptor().HasIO());
        EXPECT_TRUE(child.IsChannel());
        EXPECT_THAT(test::ListSizes(child, 0, kCodecH264), ElementsAre("1280x720", "640x480", "320x240"));
        EXPECT_THAT(child.BuildPtzMoveRequest({PTZMoveKind::Relative}, nullptr),
                    testing::HasSubstr("&camera=" + std::to_string(channel + 1) + "&"));
    }
}

} // namespace
