#include "Periphs/Audio/QVSIPBasic.h"
#include "Periphs/Capabilities/QVPeriphDescriptor.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/Generic/QVPeriphFTPCamera.h"
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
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
