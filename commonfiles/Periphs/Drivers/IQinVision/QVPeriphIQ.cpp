#include "Periphs/Drivers/IQinVision/QVPeriphIQ.h"

CQVPeriphIQ::CQVPeriphIQ(TDeviceModel model, TIQGeneration generation)
    : CQVPeriphVendorModel(std::move(model)), m_generation(generation)
{
}

CQVVideoBasic* CQVPeriphIQ::CreateVideo(std::string_view codec, int listIndex)
{
    if (!m_generation.streamsH264 || codec == kCodecMJPEG)
        return Attach(std::make_unique<CQVVideoIQ>(), listIndex);
    if (codec == kCodecH264)
        return Attach(std::make_unique<CQVVideoIQH264>(), listIndex);
    return Attach(std::make_unique<CQVVideoBasic>(), listIndex);
}

std::string CQVPeriphIQ::GetDownscale(std::string_view /*codec*/, std::string_view resolution) const
{
    if (!m_generation.downscales)
        return {};
    constexpr std::array<std::string_view, 3> kFactors{"1", "4", "8"};
    for (size_t index = 0; index < kFactors.size(); ++index)
    {
        if ((*m_generation.downscales)[index] == resolution)
            return std::string(kFactors[index]);
    }
    return "2";
}
