// "Paramètres avancés" of a microphone or a loudspeaker: the codec, the sample rate and the bit rate, among those that the model
// offers. They belong to the device, which gets each change at once, so Escape takes nothing back. GUI thread only.
#pragma once

#include "Toolkit/QVDialog.h"

class CQVComboBox;
class CQVMyApp;
class CQVPeriphBasic;
struct TAudioCaps;
struct TAudioSettings;

class AudioSettingsDialog : public CQVDialog
{
public:
    void accept() override;

protected:
    AudioSettingsDialog(CQVMyApp& app, TAudioSettings& settings, const TAudioCaps& caps, QWidget* parent);

private:
    void FillControls();
    void ReadControls();

    CQVMyApp& m_app;
    TAudioSettings& m_settings;
    const TAudioCaps& m_caps;
    CQVComboBox* m_codec;
    CQVComboBox* m_sampleRate;
    CQVComboBox* m_bitRate;
};

class CQVDialAudioAvancee final : public AudioSettingsDialog
{
public:
    CQVDialAudioAvancee(CQVMyApp& app, CQVPeriphBasic& device, QWidget* parent);
};

class CQVDialAudioSpeakerAvancee final : public AudioSettingsDialog
{
public:
    CQVDialAudioSpeakerAvancee(CQVMyApp& app, CQVPeriphBasic& device, QWidget* parent);
};
