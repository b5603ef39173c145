#include "Network/Protocols/ONVIF/OnvifNamespaces.h"
#include "Network/Protocols/ONVIF/OnvifXml.h"
#include "Network/Protocols/ONVIF/QVOnvifClient.h"
#include "System/Text/Format.h"

using namespace onvif;

namespace
{

std::string WritePanTilt(TOnvifVector vector, const TSpaces& spaces)
{
    return "<PanTilt" + Attribute("x", FormatFloat(vector.pan)) + Attribute("y", FormatFloat(vector.tilt)) +
           Attribute("space", spaces.panTilt) + Attribute("xmlns", kSchema) + "/>";
}

std::string WriteZoom(TOnvifVector vector, const TSpaces& spaces)
{
    return "<Zoom" + Attribute("x", FormatFloat(vector.zoom)) + Attribute("space", spaces.zoom) + Attribute("xmlns", kSchema) +
           "/>";
}

std::string WriteVector(std::string_view name, TOnvifVector vector, const TSpaces& spaces)
{
    return Element(name, WritePanTilt(vector, spaces) + WriteZoom(vector, spaces));
}

} // namespace

bool CQVOnvifClient::PostToPTZ(std::string_view operation, const TOnvifProfile& profile, std::string_view content)
{
    return Post({m_ptzPath, kPTZService, operation, TextElement("ProfileToken", profile.token).append(content)});
}

bool CQVOnvifClient::SendAbsoluteMove(const TOnvifProfile& profile, TOnvifVector position)
{
    return PostToPTZ("AbsoluteMove", profile, WriteVector("Position", position, kPositionSpaces));
}

bool CQVOnvifClient::SendRelativeMove(const TOnvifProfile& profile, TOnvifVector translation)
{
    const bool turns = translation.pan != 0 || translation.tilt != 0;
    const std::string axes = (turns ? WritePanTilt(translation, kTranslationSpaces) : "") +
                             (translation.zoom != 0 ? WriteZoom(translation, kTranslationSpaces) : "");
    return PostToPTZ("RelativeMove", profile, Element("Translation", axes));
}

bool CQVOnvifClient::SendContinuousMove(const TOnvifProfile& profile, TOnvifVector velocity)
{
    return PostToPTZ("ContinuousMove", profile, WriteVector("Velocity", velocity, kVelocitySpaces));
}

bool CQVOnvifClient::SendStop(const TOnvifProfile& profile)
{
    return PostToPTZ("Stop", profile);
}

bool CQVOnvifClient::SendGetStatus(const TOnvifProfile& profile)
{
    return PostToPTZ("GetStatus", profile);
}

OnvifReply CQVOnvifClient::ReadGetStatus(TOnvifVector& position)
{
    return ReadReply([&](const CQVXMLNode& response) {
        const CQVXMLNode* axes = response.FindNode("Position");
        if (!axes)
            return false;
        if (const CQVXMLNode* panTilt = axes->FindFirstChild("PanTilt"))
        {
            position.pan = ParseFloat(panTilt->GetAttribute("x"));
            position.tilt = ParseFloat(panTilt->GetAttribute("y"));
        }
        if (const CQVXMLNode* zoom = axes->FindFirstChild("Zoom"))
            position.zoom = ParseFloat(zoom->GetAttribute("x"));
        return true;
    });
}

bool CQVOnvifClient::SendGotoPreset(const TOnvifProfile& profile, std::string_view presetToken, float speed)
{
    return PostToPTZ("GotoPreset", profile,
                     Element("PresetToken", EncodeText(presetToken)) + WriteVector("Speed", {speed, speed, speed}, kSpeedSpaces));
}

bool CQVOnvifClient::SendSetPreset(const TOnvifProfile& profile, std::string_view name, std::string_view presetToken)
{
    return PostToPTZ("SetPreset", profile,
                     Element("PresetName", EncodeText(name)) +
                         (presetToken.empty() ? "" : Element("PresetToken", EncodeText(presetToken))));
}

OnvifReply CQVOnvifClient::ReadSetPreset(std::string& presetToken)
{
    return ReadReply([&](const CQVXMLNode& response) {
        if (const CQVXMLNode* token = response.FindNode("PresetToken"))
            presetToken = DecodeDeviceText(token->GetValue());
        return true;
    });
}

bool CQVOnvifClient::SendRemovePreset(const TOnvifProfile& profile, std::string_view presetToken)
{
    return PostToPTZ("RemovePreset", profile, Element("PresetToken", EncodeText(presetToken)));
}
