#include "Periphs/Audio/QVAudioBasic.h"

#include "Periphs/QVPeriphBasic.h"

void CQVAudioFlux::CopyFrom(const CQVAudioFlux& other, bool withIdentity)
{
    CopySettings(other, withIdentity);
    m_settings = other.m_settings;
}

void CQVAudioFlux::PushSamples(BubbleType type, ByteSpan samples, int64_t timestamp)
{
    if (m_settings.frequency > 0)
        PushAudio(type, samples, {m_settings.frequency, m_settings.bitRate / m_settings.frequency, m_settings.channels},
                  timestamp);
}

void CQVAudioFlux::PushAudio(BubbleType type, ByteSpan samples, const TBubbleAudioFormat& format, int64_t timestamp)
{
    CQVBubbleAudio bubble;
    bubble.Stamp(GetDistributor()->GetStreamGUID(), timestamp);
    bubble.SetAudio(type, format, samples);
    GetDistributor()->Add(bubble);
}

void CQVAudioFlux::LoadTVX(CQVTVX& tree)
{
    CQVFluxBasic::LoadTVX(tree);
    if (int32_t codec = 0; tree.GetInt("CODEC", codec))
        m_settings.codec = GetCodecName(codec);
    tree.GetInt("FREQUENCY", m_settings.frequency);
    tree.GetInt("BITRATE", m_settings.bitRate);
    tree.GetInt("CHANNEL", m_settings.channels);
}

void CQVAudioFlux::SaveTVX(CQVTVX& tree) const
{
    CQVFluxBasic::SaveTVX(tree);
    tree.AddInt("CODEC", GetCodecIndex(m_settings.codec));
    tree.AddInt("FREQUENCY", m_settings.frequency);
    tree.AddInt("BITRATE", m_settings.bitRate);
    tree.AddInt("CHANNEL", m_settings.channels);
}

void CQVAudioFlux::SaveXML(CQVConfigFile& file) const
{
    CQVFluxBasic::SaveXML(file);
    file.AddString("codec", m_settings.codec);
    file.AddUInt("frequency", m_settings.frequency);
    file.AddUInt("bitrate", m_settings.bitRate);
    file.AddUInt("channels", m_settings.channels);
}

void CQVAudioFlux::LoadXML(CQVConfigFile& file)
{
    CQVFluxBasic::LoadXML(file);
    file.GetString("codec", m_settings.codec);
    file.GetUInt("frequency", m_settings.frequency);
    file.GetUInt("bitrate", m_settings.bitRate);
    file.GetUInt("channels", m_settings.channels);
}

CQVAudioBasic::CQVAudioBasic() : CQVAudioFlux(FluxKind::AudioIn)
{
    SetSettings({std::string(kCodecG711Mu), 8000, 64000, 1});
    SetStored(true);
}

void CQVAudioBasic::SetDevice(CQVPeriphBasic* device)
{
    CQVAudioFlux::SetDevice(device);
    if (device)
        SetName("Audio In " + device->GetTypeName());
}

void CQVAudioBasic::LoadTVX(CQVTVX& tree)
{
    CQVAudioFlux::LoadTVX(tree);
    SetChannel(tree.GetIntOr("CHANNEL_ID", GetChannel()));
    SetPort(tree.GetIntOr("PORT", GetPort()));
}

void CQVAudioBasic::SaveTVX(CQVTVX& tree) const
{
    CQVAudioFlux::SaveTVX(tree);
    tree.AddInt("CHANNEL_ID", GetChannel());
    tree.AddInt("PORT", GetPort());
}

void CQVAudioBasic::SaveXML(CQVConfigFile& file) const
{
    CQVAudioFlux::SaveXML(file);
    file.AddInt("channel-id", GetChannel());
    file.AddUShort("port", GetPort());
}

void CQVAudioBasic::LoadXML(CQVConfigFile& file)
{
    CQVAudioFlux::LoadXML(file);
    SetChannel(file.GetIntOr("channel-id", GetChannel()));
    SetPort(file.GetIntOr("port", GetPort()));
}

// Its thread only follows the state that the feeder sets, so it has nothing to poll.
CQVAudioGeneric::CQVAudioGeneric()
{
    GetThread().SetIdleTimeout(250);
}
