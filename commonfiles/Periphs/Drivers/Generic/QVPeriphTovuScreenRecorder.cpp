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

CQVPeriphTovuScreenRecorder::CQVPeriphTovuScreenRecorder() : CQVPeriphModel(Describe()) {}

CQVVideoBasic* CQVPeriphTovuScreenRecorder::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    return Attach(std::make_unique<CQVVideoTovuScreenRecorder>(), listIndex);
}
