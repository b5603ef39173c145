#include "RealTimeRig.h"

#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "Periphs/PTZ/QVPTZBasic.h"
#include "Periphs/QVListPeriphBasic.h"
#include "support/OnvifCamera.h"

namespace
{

class Steering : public RealTime
{
protected:
    CQVPeriphBasic& AddCamera(const test::OnvifCamera& camera)
    {
        CQVPeriphBasic& device = *devices.Add(devices.CreateByModel(BrandIndex::ONVIF, "X"));
        device.SetAddress("127.0.0.1");
        device.SetPort(camera.Port());
        device.SetCredentials(true, "admin", "secret");
        EXPECT_TRUE(device.AutoDetect());
        device.CreateObjects(true);
        return device;
    }

    CQVListPeriphBasic devices{GetDeviceFactory()};
};

TEST_F(Steering, MovesACameraToItsOwnPresetsOnly)
{
    test::OnvifCamera camera({"--password", "secret"});
    CQVPeriphBasic& device = AddCamera(camera);
    CQVPTZBasic& ptz = *device.GetPTZ();
    CQVPTZPosition* own = ptz.AddPosition(std::make_unique<CQVPTZPosition>());
    ASSERT_TRUE(ptz.ReadPosition(own));
    ptz.SetMode(PTZMode::GuardTour);
    CQVPTZRondeVCam* tour = ptz.GetTourList().AddNew();
    ptz.Start();

    RT_VIDEO_COLLECTOR_ACCESS access;
    access.Attach(device.GetVideoList(0)->GetHead(), nullptr, nullptr);
    CQVPTZPosition foreignPreset;
    CQVPTZRondeVCam foreignTour;
    const CQVGUID guid = Register(CollectorKind::Video, &access);
    const auto ann = LogIn();
    EXPECT_EQ(ann->Call(PTZ, guid, 1, 250, -100, 0).status, Status::Done);
    EXPECT_TRUE(camera.WaitForRequests("RelativeMove 0.250000 -0.100000"));
    EXPECT_EQ(ann->Call(CallPreset, guid, Register(CollectorKind::Preset, &foreignPreset)).status, Status::NotFound);
    EXPECT_EQ(ann->Call(CallGuardTour, guid, Register(CollectorKind::Tour, &foreignTour)).status, Status::NotFound);
    EXPECT_EQ(ann->Call(CallPreset, guid, Register(CollectorKind::Preset, own)).status, Status::Done);
    EXPECT_TRUE(camera.WaitForRequests("AbsoluteMove"));
    EXPECT_EQ(ann->Call(CallGuardTour, guid, Register(CollectorKind::Tour, tour)).status, Status::Done);
    EXPECT_TRUE(test::WaitUntil([&] { return ptz.GetCurrentTour() == tour; }));
    server.Stop();
}

// The camera keeps the preset, and its refusal reaches the client; a move is still answered at once, whatever the camera does.
TEST_F(Steering, TellsTheClientThatTheCameraRefusedAPreset)
{
    test::OnvifCamera camera({"--password", "secret"});
    CQVPeriphBasic& device = AddCamera(camera);
    dynamic_cast<CQVPeriphONVIF&>(device).SetUsePreposition(true);
    CQVPTZBasic& ptz = *device.GetPTZ();
    ptz.Start();
    CQVPTZPosition* preset = ptz.AddPosition(std::make_unique<CQVPTZPosition>());
    ASSERT_TRUE(camera.WaitForRequests("SetPreset"));

    RT_VIDEO_COLLECTOR_ACCESS access;
    access.Attach(device.GetVideoList(0)->GetHead(), nullptr, nullptr);
    const CQVGUID guid = Register(CollectorKind::Video, &access);
    const CQVGUID presetGUID = Register(CollectorKind::Preset, preset);
    const auto ann = LogIn();
    camera.Answer("GotoPreset", "fault");
    EXPECT_EQ(ann->Call(CallPreset, guid, presetGUID).status, Status::NotFound);
    EXPECT_EQ(camera.Requests("refused GotoPreset").size(), 1U);
    EXPECT_EQ(app.CountAudits(AuditEvent::UserPTZPreset), 0U);

    camera.Answer("RelativeMove", "fault");
    EXPECT_EQ(ann->Call(PTZ, guid, 1, 250, -100, 0).status, Status::Done);
    EXPECT_TRUE(camera.WaitForRequests("refused RelativeMove"));

    camera.Answer("GotoPreset", "normal");
    EXPECT_EQ(ann->Call(CallPreset, guid, presetGUID).status, Status::Done);
    EXPECT_EQ(camera.Requests("GotoPreset").size(), 1U);
    EXPECT_EQ(app.CountAudits(AuditEvent::UserPTZPreset), 1U);
    server.Stop();
}

} // namespace
