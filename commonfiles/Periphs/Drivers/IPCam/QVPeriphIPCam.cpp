#include "Periphs/Drivers/IPCam/QVPeriphIPCam.h"

#include "Periphs/Audio/VendorSpeakers.h"
#include "Periphs/Drivers/DriverTables.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/Config/SettingsArchive.h"
#include "System/Encoding.h"
#include "System/Text/Text.h"

#include <array>

namespace
{

constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kSizeCodes{{{"1280x1024", "0"},
                                                                                   {"640x480", "1"},
                                                                                   {"320x240", "2"},
                                                                                   {"176x144", "3"},
                                                                                   {"800x592", "4"},
                                                                                   {"1280x720", "5"},
                                                                                   {"1280x960", "6"},
                                                                                   {"1600x1200", "7"}}};

// Stored scrambled, as a password is, and in hexadecimal, since its bytes may be any. A stored token that is not one is no token.
std::string DecodeToken(std::string_view stored)
{
    const CQVBuffer token = HexDecode(stored);
    return token.GetSize() == IIPCamPaths::kClientTokenSize ? std::string(token.GetText()) : std::string();
}

} // namespace

CQVPeriphIPCam::CQVPeriphIPCam(TDeviceModel model, TIPCamExtra extra, ChannelMaker makeChannel)
    : CQVPeriphVendorModel(std::move(model)), m_extra(extra), m_makeChannel(std::move(makeChannel))
{
    if (m_makeChannel)
        MakeVideoServer(GetDeviceFactory());
    if (m_extra.channel)
        MakeChannel();
}

CQVVideoBasic* CQVPeriphIPCam::CreateVideo(std::string_view codec, int listIndex)
{
    std::unique_ptr<CQVVideoBasic> video;
    switch (m_extra.generation)
    {
    case IPCamGeneration::Plain: video = std::make_unique<CQVVideoIPCam>(); break;
    case IPCamGeneration::HAI: video = std::make_unique<CQVVideoIPCamHAI>(); break;
    case IPCamGeneration::HOEM: video = std::make_unique<CQVVideoIPCamHOEM>(); break;
    case IPCamGeneration::HTMP:
        if (codec == kCodecMJPEG)
            video = std::make_unique<CQVVideoIPCamHTMP>(kIPCamHtmpMjpegStyle);
        else if (codec == kCodecH264)
            video = std::make_unique<CQVVideoIPCamHTMP>(kIPCamHtmpH264Style);
        else
            video = std::make_unique<CQVVideoBasic>();
        break;
    case IPCamGeneration::Server: return nullptr;
    }
    return Attach(std::move(video), listIndex);
}

CQVAudioSpeakerBasic* CQVPeriphIPCam::CreateAudioSpeaker()
{
    return m_extra.talkBack && HasAudioOut() ? Attach(std::make_unique<CQVAudioSpeakerIpCamHTMP>()) : nullptr;
}

CQVPeriphBasic* CQVPeriphIPCam::CreateChild(int channel)
{
    return m_makeChannel ? AttachChannel(m_makeChannel(), channel) : nullptr;
}

std::string CQVPeriphIPCam::GetResolutionValue(std::string_view resolution) const
{
    switch (m_extra.sizes)
    {
    case IPCamSizeNames::None: return {};
    case IPCamSizeNames::Label: return std::string(resolution);
    case IPCamSizeNames::LowerLabel: return MakeLowerLatin1(resolution);
    case IPCamSizeNames::Codes:
        for (const auto& [label, code] : kSizeCodes)
        {
            if (label == resolution)
                return std::string(code);
        }
        return "1";
    }
    return {};
}

std::string CQVPeriphIPCam::GetClientToken() const
{
    if (const auto* server = dynamic_cast<const CQVPeriphIPCam*>(GetParent()))
        return server->GetClientToken();
    return m_clientToken;
}

// A missing token reads as none.
void CQVPeriphIPCam::ExchangeDriverKeys(SettingsArchive& archive)
{
    if (!KeepsClientToken())
        return;
    std::string stored = archive.IsLoading() ? std::string() : HexEncode(AsBytes(m_clientToken));
    archive.Value({kClientTokenKey, "hoem_client_token"}, stored, SettingsArchive::Scrambling::InBoth);
    if (archive.IsLoading())
        m_clientToken = DecodeToken(stored);
}
