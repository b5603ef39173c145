// What the tests of these vendors share: a list of devices saved and loaded again, a line that sums up each device's first
// stream, and a device on loopback against the simulated cameras.
#pragma once

#include "../Endpoints/EndpointTest.h"
#include "Periphs/QVListPeriphBasic.h"
#include "StreamAccess.h"
#include "System/Config/QVTVX.h"

#include <sstream>

namespace test
{

// Twice, as a load must give what a save of a load gives.
inline void SaveAndLoad(CQVListPeriphBasic& devices)
{
    for (int round = 0; round < 2; ++round)
    {
        CQVTVX tree;
        devices.SaveConfig(tree);
        devices.LoadConfig(tree);
    }
}

// Added with the camera's own settings off and the first stream at `frameRate`.
inline CQVPeriphBasic& AddConfigured(CQVListPeriphBasic& devices, std::unique_ptr<CQVPeriphBasic> device, int32_t frameRate)
{
    device->SetDefaultParameters(false);
    CQVPeriphBasic& added = *devices.AddWithObjects(std::move(device), true);
    added.GetVideoSettings(0).frameRate = frameRate;
    added.ApplySettings();
    return added;
}

// Type, settings flag, name, channel flag and the first stream, for each device and each of its channels.
inline std::vector<std::string> DescribeDevices(const CQVListPeriphBasic& devices)
{
    std::vector<std::string> all;
    const auto one = [&](const CQVPeriphBasic& device) {
        std::ostringstream text;
        text << std::hex << device.GetTypeCode() << std::dec << " " << device.UsesDefaultParameters() << " "
             << device.GetDisplayName() << " " << (device.GetParent() && device.IsChannel());
        if (const CQVVideoBasic* video = device.GetVideoList(0)->GetHead())
            text << " " << video->GetClassName() << " " << video->GetStreamId() << " " << video->GetChannel() << " "
                 << video->GetPort() << " " << video->GetSettings().resolutionText << " " << video->GetSettings().frameRate << " "
                 << video->GetSettings().rotation;
        all.push_back(text.str());
    };
    for (const auto& device : devices)
    {
        one(*device);
        if (const CQVListPeriphBasic* channels = device->GetChildList())
        {
            all.push_back("channels " + std::to_string(channels->GetSize()));
            for (const auto& channel : *channels)
                one(*channel);
        }
    }
    return all;
}

} // namespace test

// Whole pictures only, the first after a reconnection too, with nothing of a protocol's framing left in them.
inline void ExpectWholeJpegs(BubbleCollector& frames, std::string_view framing = {})
{
    for (const std::string& payload : frames.GetPayloads())
    {
        EXPECT_TRUE(payload.starts_with("\xff\xd8") && payload.ends_with("\xff\xd9"));
        if (!framing.empty())
        {
            EXPECT_EQ(payload.find(framing), std::string::npos);
        }
    }
}

// A device of a type code at 127.0.0.1, its web interface and its video each at a port of the test's choosing.
class VendorDeviceTest : public EndpointTest
{
protected:
    ~VendorDeviceTest() override
    {
        if (m_device)
            m_device->StopDevice();
    }

    CQVVideoBasic& Add(PeriphType type, uint16_t webPort, uint16_t videoPort, std::string_view codec = {})
    {
        if (m_device)
            m_device->StopDevice();
        m_devices.emplace(GetDeviceFactory());
        m_device = m_devices->AddWithObjects(GetDeviceFactory().CreateByType(type), true);
        m_device->SetAddress("127.0.0.1");
        m_device->SetPort(webPort);
        m_device->SetCredentials(true, "admin", "secret");
        m_device->SetDefaultParameters(false);
        if (!codec.empty())
            m_device->SetStreamCodec(0, codec);
        m_device->SetVideoPort(0, videoPort);
        m_device->ApplySettings();
        return *m_device->GetVideoList(0)->GetHead();
    }

    std::optional<CQVListPeriphBasic> m_devices;
    CQVPeriphBasic* m_device = nullptr;
};
