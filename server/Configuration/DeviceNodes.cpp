/*
 * Turns one device into a branch of the configuration tree. AddDeviceNodes creates the device's
 * node, recurses into its channels, then hangs the device's own videos, PTZ, audio, inputs and
 * outputs, speakers and SIP calls beneath it. AddDeviceVideoNodes takes the shorter path and puts
 * the streams straight under the caller's node. Both consult the same analysis filters to decide
 * which streams get a recording node.
 */
#include "Configuration/DeviceNodes.h"

#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "Periphs/QVListPeriphBasic.h"
#include "System/App/QVDico.h"

namespace
{

// The top byte of a type code.
constexpr uint32_t kVideoServer = 0x02;
constexpr uint32_t kIODevice = 0x04;

// Its top byte is 0x02, the same as kVideoServer, so GetDeviceKey can only meet it inside the
// video server branch.
constexpr PeriphType kPanoramicType = 0x02060002;

// A device of an unknown category counts as a camera.
std::string GetDeviceKey(const CQVPeriphBasic& device)
{
    const PeriphType type = device.GetIdentity().type;
    if (type >> 24 == kVideoServer)
        return type == kPanoramicType ? "periph.bosch7000mp" : "periph.server";
    if (type >> 24 == kIODevice)
        return "periph.io";
    // The two choices combine: a channel with a PTZ manager gives "periph.souscameraptz", a
    // standalone camera without one "periph.camera".
    return std::string(device.IsChannel() ? "periph.souscamera" : "periph.camera") + (device.GetPTZ() ? "ptz" : "");
}

CQVTreeObject& AddNamed(CQVTreeObject& parent, std::string_view key, CQVObject& object, bool isDefault = false)
{
    return *parent.GetOrCreateChild(key, object.GetName() + (isDefault ? Translate(" (défaut)") : ""), &object);
}

void AddAnalysed(CQVTreeObject& parent, std::string_view key, CQVObject& stream, const CQVListBubbleFilterAnalyse& filters,
                 AnalyseType detection)
{
    CQVTreeObject& node = AddNamed(parent, key, stream);
    for (const auto& filter : filters)
    {
        // Both tests must hold: a motion filter on another stream, or a sound filter on this one,
        // adds no recording node to a video.
        if (filter->GetType() == detection && filter->GetStreamGUID() == stream.GetGUID())
            AddRecordNode(node);
    }
}

void AddOwnVideos(CQVTreeObject& parent, CQVPeriphBasic& device, const CQVListBubbleFilterAnalyse& filters)
{
    for (const auto& video : *device.GetVideoList(0))
        AddAnalysed(parent, "video", *video, filters, AnalyseType::Motion);
}

void AddPTZ(CQVTreeObject& parent, CQVPTZBasic& manager)
{
    CQVTreeObject& node = *parent.GetOrCreateChild("ptz", Translate("PTZ"), &manager);
    CQVTreeObject& presets = AddFixedNode(node, "list_prepos", "Prépositions");
    for (const auto& preset : manager.GetPositionList())
        AddNamed(presets, "prepos", *preset, preset->IsDefault());

    // In a mode other than these two, the PTZ node holds only its presets.
    if (manager.GetMode() == PTZMode::GuardTour)
    {
        CQVTreeObject& tours = AddFixedNode(node, "rondes", "Rondes");
        for (const auto& tour : manager.GetTourList())
            AddNamed(tours, "ronde", *tour, tour->GetDefault());
    }
    else if (manager.GetMode() == PTZMode::VirtualCameras)
        AddFixedNode(node, "vcam", "Caméra virtuelle");
}

void AddAudioAndIO(CQVTreeObject& parent, CQVPeriphBasic& device, const CQVListBubbleFilterAnalyse& filters)
{
    // A channel's node hangs under another device's node, which selects "sp". `parent` must itself
    // have a parent, as the node that AddDeviceNodes has just created does.
    const std::string variant = parent.GetParent()->IsKind("periph") ? "sp" : "normal";
    for (const auto& audio : device.GetAudioList())
    {
        CQVTreeObject& node = AddNamed(parent, "audio." + variant, *audio);
        // Here the audio itself says whether it is recorded; the input of a SIP call depends on a
        // sound filter instead.
        if (audio->IsStored())
            AddRecordNode(node);
    }
    for (const auto& module : device.GetModuleIOList())
        AddNamed(parent, "moduleio." + variant, *module);
    for (const auto& speaker : device.GetSpeakerList())
        AddNamed(parent, "speaker." + variant, *speaker);
    for (const auto& call : device.GetSIPList())
    {
        CQVTreeObject& node = AddNamed(parent, "sip", *call);
        if (call->GetAudioIn())
            AddAnalysed(node, "audio.sip", *call->GetAudioIn(), filters, AnalyseType::Sound);
        if (call->GetSpeaker())
            AddNamed(node, "speaker.sip", *call->GetSpeaker());
    }
}

} // namespace

CQVTreeObject& AddFixedNode(CQVTreeObject& parent, std::string_view key, std::string_view french)
{
    return *parent.GetOrCreateChild(key, Translate(french));
}

void AddRecordNode(CQVTreeObject& parent)
{
    AddFixedNode(parent, "record", "Enregistrement");
}

void AddDeviceNodes(CQVTreeObject& parent, CQVPeriphBasic& device, const CQVListBubbleFilterAnalyse& filters)
{
    CQVTreeObject& node = *parent.GetOrCreateChild(GetDeviceKey(device), device.GetLabel(), &device);
    if (const CQVListPeriphBasic* channels = device.GetChildList())
    {
        for (const auto& channel : *channels)
            AddDeviceNodes(node, *channel, filters);
    }
    AddOwnVideos(node, device, filters);
    // The manager is dereferenced below, hence the test. A device whose manager supports neither
    // absolute moves nor presets gets no PTZ branch, although its key still ends in "ptz".
    if (const TPTZCaps& caps = device.GetDescriptor().ptz; device.GetPTZ() && (caps.absolute || caps.preposition))
        AddPTZ(node, *device.GetPTZ());
    AddAudioAndIO(node, device, filters);
}

void AddDeviceVideoNodes(CQVTreeObject& parent, CQVPeriphBasic& device, const CQVListBubbleFilterAnalyse& filters)
{
    // Goes down one level only, whereas AddDeviceNodes recurses. The channels' streams come before
    // the device's own.
    if (const CQVListPeriphBasic* channels = device.GetChildList())
    {
        for (const auto& channel : *channels)
            AddOwnVideos(parent, *channel, filters);
    }
    AddOwnVideos(parent, device, filters);
}
