// The base of the intercom calls: whom to call, and the two audio objects that the call feeds and reads, which it owns.
// The device owns it, and starts and stops it together with those two. It is configured only while it is stopped.
// The call runs on its stream's thread (QVFluxBasic.h).
#pragma once

#include "Periphs/Audio/QVAudioSpeakerBasic.h"

class CQVSIPBasic : public CQVFluxBasic
{
public:
    CQVSIPBasic();

    std::string_view GetClassName() const override { return "CQVSIPBasic"; }
    void SetDevice(CQVPeriphBasic* device) override;
    void SetConnected(bool connected) override; // the audio objects follow

    uint16_t GetPort() const { return m_port; }
    void SetPort(uint16_t port) { m_port = port; }
    uint32_t GetCallNumber() const { return m_callNumber; }
    void SetCallNumber(uint32_t number) { m_callNumber = number; }

    virtual CQVAudioBasic* CreateAudioIn() { return nullptr; }
    virtual CQVAudioSpeakerBasic* CreateSpeaker() { return nullptr; }
    CQVAudioBasic* GetAudioIn() const { return m_audioIn.get(); }
    CQVAudioSpeakerBasic* GetSpeaker() const { return m_speaker.get(); }
    void DeleteAudioIn() { m_audioIn.reset(); }
    void DeleteSpeaker() { m_speaker.reset(); }

    virtual void CopyFrom(const CQVSIPBasic& other, bool withIdentity); // not the audio objects

    void Exchange(SettingsArchive& archive) override;

protected:
    // For CreateAudioIn and CreateSpeaker: these attach the object to the call's device and keep it.
    CQVAudioBasic* SetAudioIn(std::unique_ptr<CQVAudioBasic> audio);
    CQVAudioSpeakerBasic* SetSpeaker(std::unique_ptr<CQVAudioSpeakerBasic> speaker);

private:
    uint32_t m_callNumber = 0;
    uint16_t m_port = 5060;
    std::unique_ptr<CQVAudioBasic> m_audioIn;
    std::unique_ptr<CQVAudioSpeakerBasic> m_speaker;
};

class CQVListSIPBasic : public CQVListFlux<CQVSIPBasic>
{
public:
    CQVListSIPBasic() : CQVListFlux("SIP", "audio-sip") {}
};
