#include "Periphs/Audio/QVSIPBasic.h"

CQVSIPBasic::CQVSIPBasic() : CQVFluxBasic(FluxKind::SipCall) {}

void CQVSIPBasic::SetDevice(CQVPeriphBasic* device)
{
    CQVFluxBasic::SetDevice(device);
    SetName("SIP");
}

void CQVSIPBasic::SetConnected(bool connected)
{
    CQVFluxBasic::SetConnected(connected);
    if (m_audioIn)
        m_audioIn->SetConnected(connected);
    if (m_speaker)
        m_speaker->SetConnected(connected);
}

CQVAudioBasic* CQVSIPBasic::SetAudioIn(std::unique_ptr<CQVAudioBasic> audio)
{
    audio->SetDevice(GetPeriph());
    m_audioIn = std::move(audio);
    return GetAudioIn();
}

CQVAudioSpeakerBasic* CQVSIPBasic::SetSpeaker(std::unique_ptr<CQVAudioSpeakerBasic> speaker)
{
    speaker->SetDevice(GetPeriph());
    m_speaker = std::move(speaker);
    return GetSpeaker();
}

void CQVSIPBasic::CopyFrom(const CQVSIPBasic& other, bool withIdentity)
{
    CopySettings(other, withIdentity);
    m_port = other.m_port;
    m_callNumber = other.m_callNumber;
}

// Loading makes the sound objects that the file describes.
void CQVSIPBasic::Exchange(SettingsArchive& archive)
{
    CQVFluxBasic::Exchange(archive);
    archive.Value({"PORT", "port"}, m_port);
    archive.Value({"CHANNEL_ID", "channel-id"}, m_callNumber);
    if (archive.IsLoading() || m_audioIn)
        archive.Section({"AUDIO", "audio-in"}, [&] {
            if (!archive.IsLoading() || CreateAudioIn())
                archive.Object(*m_audioIn);
        });
    if (archive.IsLoading() || m_speaker)
        archive.Section({"SPEAKER", "audio-out"}, [&] {
            if (!archive.IsLoading() || CreateSpeaker())
                archive.Object(*m_speaker);
        });
}
