#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/Bosch/QVPeriphBosch.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/QVListPeriphBasic.h"
#include "support/OnvifCamera.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

namespace
{

constexpr std::string_view kMovePrefix = "/rcp.xml?command=0x09A5&type=P_OCTET&direction=WRITE&num=1&payload=0x800006011085";

TEST(BoschDriver, SpeedCodes)
{
    for (const auto& [speed, code] : {std::pair{100, "8f"},
                                      {50, "88"},
                                      {1, "81"},
                                      {0, "00"},
                                      {-1, "01"},
                                      {-50, "08"},
                                      {-100, "0f"},
                                      {250, "8f"},
                                      {-250, "0f"},
                                      {INT32_MIN, "0f"}})
        EXPECT_EQ(CQVPeriphBosch::FormatSpeed(speed), code) << speed;
}

TEST(BoschDriver, TheVG4MovesContinuouslyOnly)
{
    const auto vg4 = GetDeviceFactory().CreateByType(0x01240001);
    EXPECT_TRUE(vg4->GetDescriptor().HasPTZ());
    EXPECT_EQ(vg4->BuildPtzMoveRequest({PTZMoveKind::Continuous, 100, -100, 0}, nullptr), std::string(kMovePrefix) + "8f0f00");
    EXPECT_EQ(vg4->BuildPtzMoveRequest({PTZMoveKind::Continuous, 250, 0, -30}, nullptr), std::string(kMovePrefix) + "8f0005");
    EXPECT_EQ(vg4->BuildPtzMoveRequest({PTZMoveKind::Center, 1, 1, 0}, nullptr), "");
    EXPECT_EQ(vg4->BuildPtzMoveRequest({PTZMoveKind::Relative, 1, 1, 0}, nullptr), "");
    EXPECT_FALSE(GetDeviceFactory().CreateByType(0x01240002)->GetDescriptor().HasPTZ());
}

TEST(BoschDriver, FixedLineStreamsWithTheCamerasSettings)
{
    const auto vg4 = GetDeviceFactory().CreateByType(0x01240001);
    EXPECT_TRUE(vg4->UsesDefaultParameters());
    CQVVideoBasic* second = vg4->CreateVideo("H.264", 1);
    EXPECT_EQ(second->GetClassName(), "CQVVideoBosch");
    EXPECT_EQ(second->GetStreamId(), 1);
    EXPECT_EQ(second->GetPort(), 554);
}

TEST(BoschDriver, FactoryByModelName)
{
    const struct
    {
        std::string_view model;
        PeriphType type;
        std::string_view name;
    } cases[] = {
        {"Bosch VG4 AutoDome IVA 1", 0x01240001, "Bosch VG4 AutoDome IVA"},
        {"NDC-274-P", 0x01240002, "Bosch NDC-274-P"},
        {"FLEXIDOME IP panoramic 7000 MP", 0x01240004, "Bosch FLEXIDOME IP panoramic 7000 MP"},
        {"DINION IP 5000", 0x01240003, "Bosch DINION IP 5000"},
    };
    for (const auto& c : cases)
    {
        const auto device = GetDeviceFactory().CreateByModel(BrandIndex::Bosch, c.model);
        EXPECT_EQ(device->GetTypeCode(), c.type) << c.model;
        EXPECT_EQ(device->GetTypeName(), c.name);
    }
    EXPECT_EQ(GetDeviceFactory().CreateByType(0x02060001)->GetTypeName(), "Bosch (ONVIF/RCP+)");
}

TEST(BoschDriver, PanoramicModeSetsTheFirstSizeEvenUnanswered)
{
    const auto device = GetDeviceFactory().CreateByType(CQVPeriphBoschIP7000MP::kCameraType);
    device->SetAddress("127.0.0.1");
    device->SetPort(1); // nobody listens: the camera's silence changes nothing
    EXPECT_EQ(device->GetDisplayMode(), 61);
    device->SetDisplayMode(63);
    EXPECT_EQ(device->GetDisplayMode(), 63);
    EXPECT_EQ(FindVideoCodecCaps(device->GetDescriptor().video, 0, "H.264").resolutions.entries[0], FindResolutionId("2688x800"));
    EXPECT_EQ(CQVPeriphBoschIP7000MP::GetDisplayModeResolution(70), FindResolutionId("1536x864"));
}

} // namespace

namespace
{

class BoschOnvif : public testing::Test
{
protected:
    CQVPeriphBasic& Detect(PeriphType type, test::Arguments options = {})
    {
        options.insert(options.end(), {"--password", "secret"});
        m_camera.emplace(options);
        CQVPeriphBasic& device = *m_devices.AddWithObjects(m_devices.CreateByType(type), true);
        device.SetAddress("127.0.0.1");
        device.SetPort(m_camera->Port());
        device.SetCredentials(true, "admin", "secret");
        EXPECT_TRUE(device.AutoDetect()) << m_camera->LastRequest();
        return device;
    }

    std::optional<test::OnvifCamera> m_camera;
    CQVListPeriphBasic m_devices{GetDeviceFactory()};
};

TEST_F(BoschOnvif, TakesItsCountsFromRcpAndItsInputsFollowTheCamera)
{
    CQVPeriphBasic& device = Detect(CQVPeriphBoschONVIF::kCameraType);
    EXPECT_EQ(device.GetDescriptor().io.inputs, 3);
    EXPECT_EQ(device.GetDescriptor().io.outputs, 4);
    device.CreateModuleIO();
    CQVModuleIOBasic& module = *device.GetModuleIOList().GetHead();
    ASSERT_EQ(module.GetInputs().size(), 3U);
    module.GetOutputs()[1]->SetRawValue(1);
    device.StartDevice();
    EXPECT_TRUE(test::WaitUntil([&] { return !module.GetInputs()[0]->IsRawUndefined(); }));
    EXPECT_EQ(module.GetInputs()[0]->GetRawValue(), 1);
    EXPECT_EQ(module.GetInputs()[1]->GetRawValue(), 0);
    EXPECT_TRUE(m_camera->WaitForRequests("RCP 0x01c1 2 1"));
    device.StopDevice();
}

// The device answers for the others, so it is not lost: they go on being read, and only the refused one is unknown.
TEST_F(BoschOnvif, AnInputWhoseReadIsRefusedIsUndefinedAndTheOthersFollowTheCamera)
{
    CQVPeriphBasic& device = Detect(CQVPeriphBoschONVIF::kCameraType, {"--rcp-refused-input", "2"});
    device.CreateModuleIO();
    CQVModuleIOBasic& module = *device.GetModuleIOList().GetHead();
    ASSERT_EQ(module.GetInputs().size(), 3U);
    device.StartDevice();
    ASSERT_TRUE(m_camera->WaitForRequests("RCP 0x01c0 3", 2));
    for (const int input : {0, 2})
    {
        EXPECT_FALSE(module.GetInputs()[input]->IsRawUndefined()) << input;
        EXPECT_EQ(module.GetInputs()[input]->GetRawValue(), 1) << input;
    }
    EXPECT_TRUE(module.GetInputs()[1]->IsRawUndefined());
    EXPECT_TRUE(module.IsConnected());
    device.StopDevice();
}

TEST_F(BoschOnvif, ARefusedCountLeavesWhatOnvifFound)
{
    CQVPeriphBasic& device = Detect(CQVPeriphBoschONVIF::kCameraType, {"--rcp-errors"});
    EXPECT_EQ(device.GetDescriptor().io.inputs, 0);
    EXPECT_EQ(device.GetDescriptor().io.outputs, 2); // the ONVIF relays
}

TEST_F(BoschOnvif, ThePanoramicModelsSecondChannelSwitchesItsLayout)
{
    CQVPeriphBasic& server = Detect(CQVPeriphBoschIP7000MP::kCameraType, {"--sources", "2"});
    EXPECT_EQ(server.GetTypeCode(), CQVPeriphBoschIP7000MP::kServerType);
    ASSERT_NE(server.GetChildList(), nullptr);
    server.CreateObjects(true);
    CQVPeriphBasic* second = nullptr;
    for (const auto& child : *server.GetChildList())
        second = child->GetChannelIndex() == 1 ? child.get() : second;
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->GetDescriptor().HasDisplayModes());
    second->SetDisplayMode(63);
    EXPECT_TRUE(m_camera->WaitForRequests("RCP 0x0bf6 2 0x03"));
    EXPECT_EQ(FindVideoCodecCaps(second->GetDescriptor().video, 0, "H.264").resolutions.entries[0], FindResolutionId("2688x800"));
}

} // namespace
