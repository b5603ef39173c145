#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/Panasonic/QVVideoPanasonic.h"
#include "Periphs/Drivers/Sony/QVPeriphSonyDetected.h"
#include "Periphs/PTZ/QVPTZPosition.h"
#include "fuzz/Targets/Targets.h"

namespace fuzz
{
namespace
{

std::string_view AsText(ByteSpan input)
{
    return {reinterpret_cast<const char*>(input.data()), input.size()};
}

// The cameras' position replies, read by the drivers that send them; and what those positions send back.
class PositionRig
{
public:
    void Run(ByteSpan input)
    {
        for (const auto& device : m_devices)
        {
            CQVPTZPosition position;
            device->ReadPtzPositionReply(AsText(input), position);
            Require(!device->BuildPtzGotoRequest(position, 100, nullptr).empty(), "a position can be sent back");
        }
    }

private:
    std::vector<std::unique_ptr<CQVPeriphBasic>> m_devices = [] {
        std::vector<std::unique_ptr<CQVPeriphBasic>> devices;
        for (const PeriphType type : {0x01080005U, 0x0108001bU, 0x010e0001U})
            devices.push_back(GetDeviceFactory().CreateByType(type));
        return devices;
    }();
};

Seeds PositionSeeds()
{
    return {"AbsolutePTZF=1320,0678,4000,0000", "AbsolutePTZF=e1a0,0000,", "PAN=100&TILT=20&ZOOM=3&",
            "PAN=-1e40&TILT=nan&ZOOM=3&"};
}

void ReadCameraValues(ByteSpan input)
{
    const std::string_view text = AsText(input);
    Require(ParseSonySizes(text).GetValues().size() <= TCapabilityList::kSize, "sizes fit their list");
    (void)ParseSonyFrameRates(text, true);
    (void)ParseSonyFrameRates(text, false);
    CQVBuffer reply;
    reply.AppendString(text);
    Require(CQVVideoPanasonic::ReadUid(reply).size() <= 3 * CQVVideoPanasonic::kMaxUidLength, "an identifier is bounded");
}

Seeds CameraValueSeeds()
{
    return {"1920,1080,1280,720,640,480", "1,2,3.75,5,7.5,10",
            "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nUID=\r\n3\r\nxyz\r\n0\r\n\r\n",
            "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nUID=&&&&&"};
}

} // namespace

std::vector<Target> GetDriverTargets()
{
    return {{"camera_positions", WithRig<PositionRig>, PositionSeeds},
            {"camera_values", Stateless<ReadCameraValues>, CameraValueSeeds}};
}

} // namespace fuzz
