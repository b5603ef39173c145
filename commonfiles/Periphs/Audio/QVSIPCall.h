// A permanent two-way call with the intercom of a door phone or camera. It dials when its stream connects; a call that the device
// refuses, leaves unanswered, hangs up or loses ends the connection at once with its reason, and the stream base's watchdog ends
// one that brings no sound for 30 s; the base then dials again. The call starts its two sound streams once the device has
// accepted it, and stops them when it ends. Everything belongs to the call's thread.
#pragma once

#include "Network/Protocols/RTP/Packets/MediaClock.h"
#include "Network/Protocols/SIP/QVSIPClient.h"
#include "Periphs/Audio/QVSIPBasic.h"
#include "Periphs/Audio/TalkBackFeed.h"

class CQVSIPCall : public CQVSIPBasic
{
public:
    CQVAudioBasic* CreateAudioIn() override;

protected:
    CQVSIPCall();

    bool Connect() override;
    bool Disconnect() override;
    bool Process() override;

private:
    void StartSound();
    void StopSound();
    bool SendTalkBack();
    bool ReceiveAudio();

    CQVSIPClient m_client;
    TalkBackFeed m_talkBack;
    CQVBuffer m_samples;
    MediaClock m_clock; // of the call's sound, for its times
};

class CQVSIPLinkcom : public CQVSIPCall
{
public:
    std::string_view GetClassName() const override { return "CQVSIPLinkcom"; }
    CQVAudioSpeakerBasic* CreateSpeaker() override;
};

class CQVSIPMobotix : public CQVSIPCall
{
public:
    std::string_view GetClassName() const override { return "CQVSIPMobotix"; }
    CQVAudioSpeakerBasic* CreateSpeaker() override;
};

// Its driver sets the call number to the device's channel.
class CQVSIPVivotek : public CQVSIPCall
{
public:
    std::string_view GetClassName() const override { return "CQVSIPVivotek"; }
    CQVAudioSpeakerBasic* CreateSpeaker() override;
};
