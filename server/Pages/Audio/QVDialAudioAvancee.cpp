/*
 * Edits the audio settings of a device in place, through references that the two derived dialogs
 * take from its input or its output side. ReadControls copies the choices to the settings, from
 * the codec down to the bit rate, and FillControls then rebuilds the lists from the result. The
 * device must outlive the dialog.
 */
#include "Pages/Audio/QVDialAudioAvancee.h"

#include "App/QVMyApp.h"
#include "Periphs/QVPeriphBasic.h"
#include "Toolkit/Form.h"

namespace
{

constexpr std::string_view kKilohertz = " kHz";    // not translated
constexpr std::string_view kKilobits = " kbits/s"; // not translated

void FillThousands(CQVComboBox& list, const TCapabilityList& offered, std::string_view unit, int32_t current)
{
    list.clear();
    // The label drops what is below a thousand, but the item keeps the full value: 11025 reads "11
    // kHz" and still stores 11025.
    for (const int32_t value : offered.GetValues())
        list.AddItem(std::to_string(value / 1000).append(unit), value);
    EnableField(&list, list.count() > 0);
    // A value that is not offered shows as the first item; the setting itself changes only at the
    // next ReadControls. In an empty list the index stays at -1.
    if (!list.SelectValue(current))
        list.setCurrentIndex(0);
}

// Answers whether the settings that depend on this one must follow it.
bool ReadChoice(const CQVComboBox& list, bool takePreferred, const TCapabilityList& offered, int32_t& setting)
{
    if (list.currentIndex() < 0)
        return false;
    // After a change higher up, the list still holds the former codec's or rate's items, so its
    // selection is passed over.
    const int32_t value = takePreferred ? GetMaxCapabilityValue(offered) : static_cast<int32_t>(list.GetValue());
    // Nothing is offered, so the setting stays, but a change from above is still passed on.
    if (value == TCapabilityList::kEmpty)
        return takePreferred;
    // The exchange stands before the || so that the value is stored in both cases. With 8000
    // stored and 16000 chosen, 16000 is written and the answer is true.
    return std::exchange(setting, value) != value || takePreferred;
}

} // namespace

AudioSettingsDialog::AudioSettingsDialog(CQVMyApp& app, TAudioSettings& settings, const TAudioCaps& caps, QWidget* parent)
    : CQVDialog("Paramètres avancés", parent), m_app(app), m_settings(settings), m_caps(caps)
{
    const auto takeChoice = [this] {
        // Reading comes first, because FillControls clears the lists and the choice with them.
        ReadControls();
        FillControls();
    };
    Form form(this);
    Form group = form.AddGroup("Paramètres");
    m_codec = group.AddNameCombo("codec", "Codec :", takeChoice);
    m_sampleRate = group.AddNameCombo("sampleRate", "Fréquence d'échantillonnage :");
    m_bitRate = group.AddNameCombo("bitRate", "Débit :", takeChoice);
    form.AddButtonRow().AddButton("ok", "OK", [this] { accept(); })->setDefault(true);
    FillControls();
}

void AudioSettingsDialog::accept()
{
    ReadControls();
    CQVDialog::accept();
}

void AudioSettingsDialog::FillControls()
{
    m_codec->clear();
    for (const std::string_view codec : kAudioCodecs)
    {
        if (FindAudioCodecCaps(m_caps, codec).supported)
            m_codec->AddItem(codec);
    }
    // A stored codec that the model does not support is not found, which gives -1: nothing is
    // selected, and ReadControls leaves the codec alone.
    m_codec->setCurrentIndex(m_codec->findText(ToQString(m_settings.codec)));

    const TAudioCodecCaps& offered = FindAudioCodecCaps(m_caps, m_settings.codec);
    FillThousands(*m_sampleRate, offered.sampleRates, kKilohertz, m_settings.frequency);
    FillThousands(*m_bitRate, offered.bitRates, kKilobits, m_settings.bitRate);
}

// A new codec brings its preferred sample rate, and a new sample rate the preferred bit rate. The refresh has the device check
// the result and hand it to its streams.
void AudioSettingsDialog::ReadControls()
{
    const bool codecChanged = m_codec->currentIndex() >= 0 && m_codec->GetText() != m_settings.codec;
    if (codecChanged)
        m_settings.codec = m_codec->GetText();
    // Looked up after the codec is stored, so that the values below are those of the new one.
    const TAudioCodecCaps& offered = FindAudioCodecCaps(m_caps, m_settings.codec);
    const bool rateChanged = ReadChoice(*m_sampleRate, codecChanged, offered.sampleRates, m_settings.frequency);
    ReadChoice(*m_bitRate, rateChanged, offered.bitRates, m_settings.bitRate);
    m_app.RefreshAll();
}

CQVDialAudioAvancee::CQVDialAudioAvancee(CQVMyApp& app, CQVPeriphBasic& device, QWidget* parent)
    : AudioSettingsDialog(app, device.GetAudioInSettings(), device.GetDescriptor().audioIn, parent)
{
}

CQVDialAudioSpeakerAvancee::CQVDialAudioSpeakerAvancee(CQVMyApp& app, CQVPeriphBasic& device, QWidget* parent)
    : AudioSettingsDialog(app, device.GetAudioOutSettings(), device.GetDescriptor().audioOut, parent)
{
}
