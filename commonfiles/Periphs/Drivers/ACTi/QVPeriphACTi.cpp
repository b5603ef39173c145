#include "Periphs/Drivers/ACTi/QVPeriphACTi.h"

#include "Periphs/Audio/VendorSpeakers.h"
#include "Periphs/Drivers/ACTi/ActiRawStream.h"
#include "Periphs/Drivers/ACTi/QVVideoACTi.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/ModelRows.h"

#include <algorithm>

CQVPeriphACTi::CQVPeriphACTi(TActiRow row) : CQVPeriphVendorModel(std::move(row.model)), m_extra(std::move(row.extra))
{
    if (m_extra.streams == ActiStreams::None)
        MakeVideoServer(GetDeviceFactory());
}

std::vector<int32_t> CQVPeriphACTi::GetFrameRateSteps(std::string_view size) const
{
    const auto found = std::ranges::find(m_extra.rateSteps, size, &TActiRateSteps::size);
    if (found != m_extra.rateSteps.end())
        return found->rates;
    const auto other = std::ranges::find(m_extra.rateSteps, std::string_view(), &TActiRateSteps::size);
    return other == m_extra.rateSteps.end() ? std::vector<int32_t>{} : other->rates;
}

namespace
{

std::unique_ptr<CQVVideoBasic> MakeStream(ActiStreams streams, std::string_view codec)
{
    switch (streams)
    {
    case ActiStreams::Acm: return MakeStreamOfCodec<CQVVideoACTi, CQVVideoACTiMPEG4, CQVVideoACTiH264>(codec);
    case ActiStreams::Tcm: return MakeStreamOfCodec<CQVVideoACTiMJPEG, CQVVideoACTiMPEG4, CQVVideoACTiH264>(codec);
    case ActiStreams::Kcm: return std::make_unique<CQVVideoACTiKCM>();
    case ActiStreams::Universal: return std::make_unique<CQVVideoACTiUniversal>();
    case ActiStreams::RawMpeg4:
        return codec == kCodecMPEG4 ? std::unique_ptr<CQVVideoBasic>(std::make_unique<CQVVideoACTiMPEG4HTTP>())
                                    : std::make_unique<CQVVideoBasic>();
    case ActiStreams::None: break;
    }
    return nullptr;
}

} // namespace

CQVVideoBasic* CQVPeriphACTi::CreateVideo(std::string_view codec, int listIndex)
{
    std::unique_ptr<CQVVideoBasic> video = MakeStream(m_extra.streams, codec);
    if (!video)
        return nullptr;
    if (m_extra.streams != ActiStreams::RawMpeg4)
        video->SetStreamId(listIndex + 1);
    if (m_extra.channelPorts)
        video->SetPort(static_cast<uint16_t>(kChannelBasePort + GetChannelIndex()));
    CQVVideoBasic* attached = Attach(std::move(video), listIndex);
    // The universal interface counts channels from 1; Attach gave the stream the device's index.
    if (m_extra.streams == ActiStreams::Universal)
        attached->SetChannel(GetChannelIndex() + 1);
    return attached;
}

CQVAudioSpeakerBasic* CQVPeriphACTi::CreateAudioSpeaker()
{
    return HasAudioOut() ? Attach(std::make_unique<CQVAudioSpeakerACTi>()) : nullptr;
}

CQVPeriphBasic* CQVPeriphACTi::CreateChild(int channel)
{
    const TActiRow* child = FindActiRow(m_extra.channelType);
    if (!GetChildList() || !child || channel < 0 || channel >= GetChannelCount())
        return nullptr;
    return AttachChannel(std::make_unique<CQVPeriphACTi>(*child), channel);
}

const TActiRow* FindActiRow(PeriphType type)
{
    return FindRow(GetActiRows(), type, kRowType);
}
