#include "RealTimeRig.h"

#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/PTZ/QVPTZBasic.h"
#include "Periphs/QVListPeriphBasic.h"
#include "support/OnvifCamera.h"

namespace
{

using Steering = RealTime;

TEST_F(Steering, MovesACameraToItsOwnPresetsOnly)
{
    test::OnvifCamera camera({"--password", "secret"});
    CQVListPeriphBasic devices(GetDeviceFactory());
    CQVPeriphBasic& device = *devices.Add(devices.CreateByModel(BrandIndex::ONVIF, "X"));
    device.SetAddress("127.0.0.1");
    device.SetPort(camera.Port());
    device.SetCredentials(true, "admin", "secret");
    ASSERT_TRUE(device.AutoDetect());
    device.CreateObjects(true);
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

} // namespace
