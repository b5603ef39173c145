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

void CQVSIPBasic::LoadTVX(CQVTVX& tree)
{
    CQVFluxBasic::LoadTVX(tree);
    tree.GetInt("PORT", m_port);
    tree.GetInt("CHANNEL_ID", m_callNumber);
    if (const auto branch = tree.ReadBranch("AUDIO"); branch && CreateAudioIn())
        m_audioIn->LoadTVX(tree);
    if (const auto branch = tree.ReadBranch("SPEAKER"); branch && CreateSpeaker())
        m_speaker->LoadTVX(tree);
}

void CQVSIPBasic::SaveTVX(CQVTVX& tree) const
{
    CQVFluxBasic::SaveTVX(tree);
    tree.AddInt("PORT", m_port);
    tree.AddInt("CHANNEL_ID", m_callNumber);
    if (m_audioIn)
    {
        const auto branch = tree.WriteBranch("AUDIO");
        m_audioIn->SaveTVX(tree);
    }
    if (m_speaker)
    {
        const auto branch = tree.WriteBranch("SPEAKER");
        m_speaker->SaveTVX(tree);
    }
}

void CQVSIPBasic::SaveXML(CQVConfigFile& file) const
{
    CQVFluxBasic::SaveXML(file);
    file.AddUShort("port", m_port);
    file.AddUInt("channel-id", m_callNumber);
    if (m_audioIn)
    {
        const auto node = file.WriteNode("audio-in");
        m_audioIn->SaveXML(file);
    }
    if (m_speaker)
    {
        const auto node = file.WriteNode("audio-out");
        m_speaker->SaveXML(file);
    }
}

void CQVSIPBasic::LoadXML(CQVConfigFile& file)
{
    CQVFluxBasic::LoadXML(file);
    file.GetUShort("port", m_port);
    file.GetUInt("channel-id", m_callNumber);
    if (const auto node = file.ReadNode("audio-in"); node && CreateAudioIn())
        m_audioIn->LoadXML(file);
    if (const auto node = file.ReadNode("audio-out"); node && CreateSpeaker())
        m_speaker->LoadXML(file);
}
