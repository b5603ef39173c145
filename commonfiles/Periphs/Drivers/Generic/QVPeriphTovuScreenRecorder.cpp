#include "Periphs/Drivers/Generic/QVPeriphTovuScreenRecorder.h"

#include "Periphs/Videos/QVVideoHTTP.h"

namespace
{

TDeviceModel Describe()
{
    TVideoCodecCaps caps;
    FillDefaultQualities(caps.qualities);
    FillFrameRates(caps.frameRates, false);
    return {.type = CQVPeriphTovuScreenRecorder::kType, .name = "tovuscreenrecorder", .firstStream = {{kCodecMJPEG, caps}}};
}

} // namespace

// A recorder added by its address alone is reached on the port that the program serves unless it is told otherwise.
CQVPeriphTovuScreenRecorder::CQVPeriphTovuScreenRecorder() : CQVPeriphModel(Describe())
{
    SetPort(CQVVideoTovuScreenRecorder::kPort);
}

CQVVideoBasic* CQVPeriphTovuScreenRecorder::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    return Attach(std::make_unique<CQVVideoTovuScreenRecorder>(), listIndex);
}
