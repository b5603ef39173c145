// The pages of a device's microphone ("Audio In"), which the operator hears, and of its loudspeaker ("Audio Out"), to which he
// talks. The server is stopped meanwhile, so the page runs the device until it is left. GUI thread only.
#pragma once

#include "Pages/Audio/SoundViews.h"
#include "Pages/LivePage.h"

class CQVEdit;
class CQVPeriphBasic;
class Form;
class QCheckBox;

class AudioPage : public LivePage
{
public:
    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    void Leave() override;

protected:
    Form AddControls(std::string_view title); // answers the place for further ones, under the waveform

    virtual void CarrySound() = 0; // at each tick, with the device started
    virtual void StopSound() = 0;
    virtual void EditSettings(CQVPeriphBasic& device) = 0;

    CQVAudioFlux* m_stream = nullptr; // null once the page is left
    WaveformGraph* m_waveform = nullptr;

private:
    void OnTimer() override;
    void OnAdvanced();
    void Stop();

    CQVEdit* m_name = nullptr;
    bool m_editingSettings = false;
};

class CQVPropPageAudio final : public AudioPage
{
public:
    CQVPropPageAudio();

    void Fill() override;
    bool Store() override;

private:
    void CarrySound() override;
    void StopSound() override { m_listener.Stop(); }
    void EditSettings(CQVPeriphBasic& device) override;

    QCheckBox* m_record;
    StreamListener m_listener;
};

class CQVPropPageAudioSpeaker final : public AudioPage
{
public:
    CQVPropPageAudioSpeaker();
    ~CQVPropPageAudioSpeaker() override { m_microphone.Stop(); }

    bool Store() override;

private:
    void CarrySound() override;
    void StopSound() override { m_microphone.Stop(); }
    void EditSettings(CQVPeriphBasic& device) override;

    CQVAudioRecorder m_microphone;
};
