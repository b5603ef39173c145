#include "Pages/Video/VideoStreams.h"

#include "Periphs/Capabilities/Resolutions.h"

CQVVideoBasic* FindVideo(const TVideoList& videos, CQVGUID guid)
{
    const auto found = std::ranges::find(videos, guid, &CQVVideoBasic::GetGUID);
    return found == videos.end() ? nullptr : *found;
}

CQVVideoBasic* FindSecondStream(const CQVVideoBasic& first)
{
    CQVPeriphBasic& device = *first.GetPeriph();
    return device.UsesSecondStream() ? device.GetVideoList(1)->FindByGUID(first.GetGUID()) : nullptr;
}

TVideoCodecCaps GetAdjustableCaps(const CQVPeriphBasic& device, int index)
{
    if (device.UsesDefaultParameters())
        return {};
    return FindVideoCodecCaps(device.GetDescriptor().video, index, device.GetVideoSettings(index).codec);
}

TCapabilityList GetAdjustableRotations(const CQVPeriphBasic& device)
{
    return device.UsesDefaultParameters() ? TCapabilityList{} : device.GetDescriptor().video.rotations;
}

std::string DescribeResolution(ResolutionId id)
{
    const TResolution resolution = GetResolution(id);
    const std::string ratio = GetAspectRatioText(resolution);
    return ratio.empty() ? resolution.label : resolution.label + " (" + ratio + ")";
}
