#include "Periphs/Drivers/Basler/QVVideoBasler.h"

namespace
{

std::string_view EncoderType(std::string_view codec)
{
    if (codec == kCodecMJPEG)
        return "JPEG";
    if (codec == kCodecMPEG4)
        return "MPEG4";
    return codec == kCodecH264 ? "H_264" : "";
}

// Each action takes a number; one whose value is unknown is left out and still takes its number.
class ActionList
{
public:
    void Add(std::string_view action, std::string_view value)
    {
        const std::string number = std::to_string(m_count++);
        if (!value.empty())
            m_text += "&Action_" + number + "=" + std::string(action) + "&Parameter_" + number + "_0=" + std::string(value);
    }

    std::string ToBody() const { return "NumActions=" + std::to_string(m_count) + m_text; }

private:
    int m_count = 0;
    std::string m_text;
};

} // namespace

std::optional<TDeviceRequest> BuildBaslerConfigRequest(const IBaslerPaths& paths, const CQVVideoBasic& video, int index)
{
    if (index != 0)
        return std::nullopt;
    const TVideoSettings& settings = video.GetSettings();
    ActionList actions;
    actions.Add("Global.OperationMode.SetValue", "Configure");
    actions.Add("Stream.StreamSelector.SetValue", std::to_string(video.GetStreamId()));
    actions.Add("Stream.EncoderType.SetValue", EncoderType(settings.codec));
    if (!video.GetPeriph()->UsesDefaultParameters())
    {
        actions.Add("Stream.OutputSize.SetValue", "Size_" + settings.resolutionText);
        actions.Add("Stream.Quality.SetValue", std::to_string(static_cast<uint32_t>(settings.quality)));
        actions.Add("Sensor.ImageRotation.SetValue", "ROT_" + std::to_string(static_cast<uint32_t>(settings.rotation)));
    }
    actions.Add("Global.OperationMode.SetValue", "Normal");
    return TDeviceRequest{.path = paths.GetParamPath(), .body = actions.ToBody()};
}

std::string BuildBaslerStreamPath(const IBaslerPaths& paths, const CQVVideoBasic& video)
{
    return paths.GetStreamPath(video.GetSettings().codec) + "stream=" + std::to_string(video.GetStreamId()) + "&mode=live";
}
