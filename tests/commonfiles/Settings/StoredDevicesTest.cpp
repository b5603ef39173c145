#include "Periphs/Audio/QVSIPBasic.h"
#include "Periphs/Capabilities/QVPeriphDescriptor.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/Generic/QVPeriphFTPCamera.h"
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "Periphs/Drivers/Sony/QVPeriphSonyDetected.h"
#include "Periphs/ModuleIO/QVModuleIOBasic.h"
#include "Periphs/PTZ/QVPTZBasic.h"
#include "Periphs/PTZ/QVPTZPosition.h"
#include "Periphs/QVListPeriphBasic.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "commonfiles/Periphs/Model/TestDrivers.h"
#include "support/App/SettingsFiles.h"
#include "support/App/TestApp.h"

#include <map>
#include <regex>

namespace
{

// Every object made in this process draws its GUID from one seed and a counter. Renumbering them in the order in which they
// first appear makes the bytes of two runs comparable; the tree's check word is then made again.
class GuidRenumbering
{
public:
    GuidRenumbering() : m_seed(CQVObject::NewGUID().high) {}

    std::string Tree(std::string bytes)
    {
        std::string seed(sizeof m_seed, '\0');
        std::memcpy(seed.data(), &m_seed, sizeof m_seed);
        for (size_t at = bytes.find(seed); at != std::string::npos && at + 16 <= bytes.size(); at = bytes.find(seed, at + 16))
        {
            uint64_t low = 0;
            std::memcpy(&low, bytes.data() + at + 8, sizeof low);
            const uint64_t number = Number(low);
            std::memcpy(bytes.data() + at, &kHigh, sizeof kHigh);
            std::memcpy(bytes.data() + at + 8, &number, sizeof number);
        }
        if (bytes.size() >= 8)
        {
            for (size_t byte = 0; byte < 4; ++byte)
            {
                char sum = 0;
                for (size_t at = byte; at < bytes.size() - 4; at += 4)
                    sum ^= bytes[at];
                bytes[bytes.size() - 4 + byte] = sum;
            }
        }
        return bytes;
    }

    std::string Xml(const std::string& text)
    {
        const std::regex guid(std::to_string(m_seed) + "-([0-9]+)");
        std::string renumbered;
        auto last = text.cbegin();
        for (std::sregex_iterator match(text.begin(), text.end(), guid), end; match != end; ++match)
        {
            renumbered.append(last, (*match)[0].first);
            renumbered += std::to_string(kHigh) + "-" + std::to_string(Number(std::stoull((*match)[1].str())));
            last = (*match)[0].second;
        }
        renumbered.append(last, text.cend());
        // The signature covers the GUIDs too.
        return std::regex_replace(renumbered, std::regex("<signature>[0-9a-f]+</signature>"), "<signature/>");
    }

private:
    static constexpr uint64_t kHigh = 99;

    uint64_t Number(uint64_t low) { return m_numbers.try_emplace(low, m_numbers.size() + 1).first->second; }

    uint64_t m_seed;
    std::map<uint64_t, uint64_t> m_numbers;
};

void Fill(CQVListPeriphBasic& devices)
{
    const auto add = [&](PeriphType type) -> CQVPeriphBasic& {
        return *devices.AddWithObjects(devices.CreateByType(type), false);
    };

    auto& camera = dynamic_cast<CQVPeriphHTTPRTSP&>(add(CQVPeriphHTTPRTSP::kType));
    camera.SetAddress("192.0.2.10");
    camera.SetCredentials(true, "admin", "sésame");
    camera.SetVideoPort(0, 8'554);
    camera.SetProtocol(1, StreamProtocol::Rtsp);
    camera.SetRequestUrl(1, "/live é");
    camera.GetVideoSettings(0).codec = kCodecH264;
    camera.GetVideoSettings(0).resolutionText = "1234x567";
    camera.SetRebuildSecondStream(true);
    camera.CreateAudio();
    camera.CreateAudioSpeaker();
    if (CQVModuleIOBasic* module = camera.CreateModuleIO())
        module->GetPoint(0)->SetName("Porte");
    if (CQVSIPBasic* sip = camera.CreateSIP())
        sip->CreateSpeaker();
    if (CQVPTZBasic* ptz = camera.GetPTZ())
    {
        ptz->SetMode(PTZMode::GuardTour);
        ptz->AddStep(ptz->AddPosition(std::make_unique<CQVPTZPosition>()))->GetPosition()->SetPan(0.25F);
    }

    add(CQVPeriphFTPCamera::kType).SetAddress("192.0.2.11");
    add(CQVPeriphONVIF::kCameraType).SetAddress("192.0.2.12");
    CQVPeriphBasic& server = add(CQVPeriphONVIF::kServerType);
    server.SetAddress("192.0.2.13");
    server.EnableChannel(1);
    std::ranges::for_each(devices, &CQVPeriphBasic::ApplySettings);
}

// Every kind of object that a device can have, on drivers that can make them all.
void FillRich(CQVListPeriphBasic& devices)
{
    const auto add = [&](PeriphType type) -> CQVPeriphBasic& {
        return *devices.AddWithObjects(devices.CreateByType(type), false);
    };
    CQVPeriphBasic& camera = add(kCamera);
    camera.SetAddress("192.0.2.20");
    camera.SetCredentials(true, "admin", "sésame-42");
    camera.GetVideoSettings(0).resolution = kNoResolution;
    camera.GetVideoSettings(0).resolutionText = "1234x567";
    camera.CreateAudio();
    camera.CreateAudioSpeaker();
    camera.CreateModuleIO()->GetPoint(2)->SetName("Gate");
    camera.CreateSIP()->CreateSpeaker();
    CQVPTZBasic& ptz = *camera.GetPTZ();
    ptz.SetMode(PTZMode::GuardTour);
    ptz.AddStep(ptz.AddPosition(std::make_unique<CQVPTZPosition>()))->GetPosition()->SetPan(0.25F);
    CQVPeriphBasic& server = add(kServer);
    server.EnableChannel(2);
    server.EnableChannel(0);
    add(kDetected).SetAddress("192.0.2.21");
    std::ranges::for_each(devices, &CQVPeriphBasic::ApplySettings);
}

// A copy as an operator's server writes it, with a value other than the default wherever the format has a key: a load takes
// each of them, and the save that follows writes them back.
void WriteConnection(CQVConfigFile& file, PeriphType type, std::string_view address)
{
    file.AddUInt("type", type);
    file.AddString("typename", "Trouvé");
    file.AddString("address", address);
    file.AddUShort("port", 8'080);
    file.AddInt("authentification", 1);
    file.AddString("user", "opérateur");
    file.AddString("password", "clé-7", kScrambled);
    file.AddInt("ssl", 1);
    file.AddInt("proxy", 1);
    file.AddString("proxy-request", "GET /relais");
    file.AddInt("default-parameters", 1);
    file.AddInt("use-second-stream", 1);
    file.AddInt("rebuild-second-stream", 0);
    file.AddInt("profil", 2);
    file.AddInt("display-mode", 9);
    file.AddInt("configured", 1);
    file.AddInt("can-ip", 0);
    if (const auto io = file.WriteNode("io"))
        file.AddString("name", "Liaison");
}

void WriteVideo(CQVConfigFile& file, std::string_view list, std::string_view codec)
{
    const auto node = file.WriteNode(list);
    file.AddString("name", "Entrée");
    file.AddInt("store", 0);
    file.AddUShort("port", 8'554);
    file.AddInt("stream-id", 2);
    file.AddString("codec", codec);
    file.AddString("resolution", "1280x720");
    file.AddUInt("rotation", 180);
    file.AddUInt("quality", 30);
    file.AddUInt("fps", 25);
    file.AddUInt("gov", 30);
    file.AddUInt("max-bitrate", -1);
    file.AddInt("vbr", 1);
    file.AddUInt("vbr-quality", 70);
    file.AddUInt("cbr-bitrate", 512);
    file.AddInt("cbr-framerate-priority", 1);
    const std::array<uint8_t, 4> image{0xff, 0xd8, 0xff, 0xd9};
    file.AddBuffer("reference-image", image);
}

void LoadWritten(CQVListPeriphBasic& devices, const std::function<void(CQVConfigFile&)>& write)
{
    CQVConfigFile file;
    if (const auto list = file.WriteNode("devices"))
        write(file);
    devices.LoadXML(file);
}

void FillWritten(CQVListPeriphBasic& devices)
{
    LoadWritten(devices, [](CQVConfigFile& file) {
        if (const auto node = file.WriteNode("device"))
        {
            WriteConnection(file, kCamera, "192.0.2.30");
            WriteVideo(file, "video-0", kCodecH264);
            WriteVideo(file, "video-1", kCodecMJPEG);
        }
        if (const auto node = file.WriteNode("device"))
        {
            WriteConnection(file, kDetected, "192.0.2.31");
            if (const auto descriptor = file.WriteNode("descriptor"))
            {
                const auto video = file.WriteNode("video");
                file.AddInt("nbchannel", 1);
                const auto stream = file.WriteNode("stream1");
                const auto codec = file.WriteNode("mjpeg");
                file.AddString("resolutions", "640x480");
            }
        }
    });
}

// The drivers that keep keys of their own.
void FillWrittenDrivers(CQVListPeriphBasic& devices)
{
    LoadWritten(devices, [](CQVConfigFile& file) {
        if (const auto node = file.WriteNode("device"))
        {
            WriteConnection(file, CQVPeriphSony_Universal::kType, "192.0.2.32");
            file.AddInt("cgi-version", 6);
        }
        if (const auto node = file.WriteNode("device"))
        {
            WriteConnection(file, CQVPeriphSony_V6::kType, "192.0.2.33");
            WriteVideo(file, "video-0", kCodecMPEG4);
        }
        if (const auto node = file.WriteNode("device"))
        {
            WriteConnection(file, CQVPeriphONVIF::kCameraType, "192.0.2.34");
            file.AddInt("onvif-caps-rtp-tcp", 1);
            file.AddInt("can-use-prepositions", 1);
            file.AddInt("use-prepositions", 1);
            file.AddInt("rtsp-connection-stream-2", 2);
            file.AddString("onvif-0-token", "source-0");
            file.AddString("onvif-0-profil-token-0", "profil-principal");
            file.AddString("onvif-0-profil-video-encoder-name-1", "encodeur");
            file.AddInt("onvif-0-quality-max-0", 10);
            file.AddInt("onvif-0-gov-min-1", 4);
            file.AddInt("onvif-0-h264-profil-supported-0", 1);
        }
        if (const auto node = file.WriteNode("device"))
        {
            WriteConnection(file, CQVPeriphHTTPRTSP::kType, "192.0.2.35");
            file.AddInt("protocol-0", 1);
            file.AddString("request-0", "/flux");
            file.AddString("rtsp-mode-1", "/live");
            file.AddInt("rtsp-keepalive-1", 2);
            WriteVideo(file, "video-0", kCodecH264);
        }
    });
}

void ExpectKeptAndReadBack(std::string_view name, const DeviceFactory& factory, void (*fill)(CQVListPeriphBasic&))
{
    GuidRenumbering renumber;
    CQVListPeriphBasic devices{factory};
    fill(devices);

    const std::string tree = test::TreeFileBytes([&](CQVTVX& file) { devices.SaveConfig(file); });
    const std::string xml = test::XmlFileBytes([&](CQVConfigFile& file) { devices.SaveXML(file); });
    ASSERT_FALSE(tree.empty() || xml.empty());
    const std::string fixture(name);
    EXPECT_EQ(renumber.Tree(tree), test::SettingsFixture(fixture + ".tvx", renumber.Tree(tree)));
    EXPECT_EQ(renumber.Xml(xml), test::SettingsFixture(fixture + ".xml", renumber.Xml(xml)));

    CQVListPeriphBasic fromTree{factory};
    ASSERT_TRUE(test::LoadTreeFileBytes(tree, [&](CQVTVX& file) { fromTree.LoadConfig(file); }));
    EXPECT_EQ(test::TreeFileBytes([&](CQVTVX& file) { fromTree.SaveConfig(file); }), tree);

    CQVConfigFile file;
    devices.SaveXML(file);
    CQVListPeriphBasic fromXml{factory};
    fromXml.LoadXML(file);
    EXPECT_EQ(test::XmlFileBytes([&](CQVConfigFile& copy) { fromXml.SaveXML(copy); }), xml);
}

} // namespace

TEST(StoredDevices, AreTheBytesThatWereKeptAndReadBackTheSame)
{
    const test::TestApp app;
    ExpectKeptAndReadBack("devices", GetDeviceFactory(), Fill);
    ExpectKeptAndReadBack("devices-rich", TestFactory(), FillRich);
}

TEST(StoredDevices, KeepEveryValueThatTheirFileGave)
{
    const test::TestApp app;
    ExpectKeptAndReadBack("devices-written", TestFactory(), FillWritten);
    ExpectKeptAndReadBack("devices-written-drivers", GetDeviceFactory(), FillWrittenDrivers);
}

TEST(StoredCapabilities, AreTheBytesThatWereKeptAndReadBackTheSame)
{
    const test::TestApp app;
    TestCamera camera;
    CQVPeriphDescriptor descriptor = camera.GetDescriptor();
    TVideoCapsXML& video = descriptor.videoXML;
    video.channelCount = 1;
    video.maxStreamCount = 2;
    video.displayModes = {"1", "", "9"};
    video.rotations = descriptor.video.rotations;
    video.codecs[3][0] = {descriptor.video.codecs[2][0], {"320x180", "", "1280x720"}};
    video.codecs[0][1] = {descriptor.video.codecs[0][1], {"640x360"}};
    const std::string xml = test::XmlFileBytes([&](CQVConfigFile& file) { descriptor.SaveXML(file); });
    EXPECT_EQ(xml, test::SettingsFixture("capabilities.xml", xml));

    CQVConfigFile file;
    descriptor.SaveXML(file);
    CQVPeriphDescriptor loaded = camera.GetDescriptor(); // the XML copy tells what there is, as the model does
    loaded.LoadXML(file);
    EXPECT_EQ(test::XmlFileBytes([&](CQVConfigFile& copy) { loaded.SaveXML(copy); }), xml);
}

// A file from before a key existed, or one that a person wrote, loads with the default wherever it says nothing.
TEST(StoredDevices, TakeTheDefaultsForWhatTheirFileLacks)
{
    const test::TestApp app;
    CQVListPeriphBasic fresh{TestFactory()};
    CQVPeriphBasic& camera = *fresh.Add(fresh.CreateByType(kCamera));
    camera.SetAddress("192.0.2.40");
    camera.ClearPTZList(); // a file without one has none

    CQVListPeriphBasic fromXml{TestFactory()};
    LoadWritten(fromXml, [](CQVConfigFile& file) {
        const auto node = file.WriteNode("device");
        file.AddUInt("type", kCamera);
        file.AddString("address", "192.0.2.40");
    });
    const auto xml = [](const CQVListPeriphBasic& devices) {
        return GuidRenumbering().Xml(test::XmlFileBytes([&](CQVConfigFile& file) { devices.SaveXML(file); }));
    };
    EXPECT_EQ(xml(fromXml), xml(fresh));

    const std::string sparseTree = test::TreeFileBytes([](CQVTVX& tree) {
        const auto branch = tree.WriteBranch("PERIPHERIQUE");
        tree.AddInt("TYPE", kCamera);
        tree.AddString("IP", "192.0.2.40");
    });
    CQVListPeriphBasic fromTree{TestFactory()};
    ASSERT_TRUE(test::LoadTreeFileBytes(sparseTree, [&](CQVTVX& tree) { fromTree.LoadConfig(tree); }));
    const auto tree = [](const CQVListPeriphBasic& devices) {
        return GuidRenumbering().Tree(test::TreeFileBytes([&](CQVTVX& file) { devices.SaveConfig(file); }));
    };
    EXPECT_EQ(tree(fromTree), tree(fresh));
}
