/*
 * Runs a device's sound for as long as its page is open. At each timer tick AudioPage starts the
 * device, has the derived page carry the sound and refreshes the state text; Leave stops both
 * again. The microphone page plays the stream through a StreamListener, while the loudspeaker page
 * records this machine and pushes the samples to the stream.
 */
#include "Pages/Audio/QVPropPageAudio.h"

#include "Pages/Audio/QVDialAudioAvancee.h"
#include "Periphs/QVPeriphBasic.h"
#include "Toolkit/Form.h"
#include "Toolkit/Prompts.h"

Form AudioPage::AddControls(std::string_view title)
{
    Form group = Form(this).AddGroup(title);
    // The tree shows the edited name straight away, but the stream gets it only in Store.
    m_name = group.AddEdit("name", "Nom :", [this] { GetHost().SetSelectedItemText(m_name->GetText()); });
    m_waveform = group.Add<WaveformGraph>("waveform", {});
    Form row = group.AddRow();
    Form further = row.AddRow();
    row.AddStretch();
    row.AddButton("advanced", "Avancé...", [this] { OnAdvanced(); });
    return further;
}

void AudioPage::SetObject(const CQVTreeObject& node)
{
    // A former stream is not stopped here; Leave has to come first.
    m_stream = FindObject<CQVAudioFlux>(node);
    m_waveform->ShowSamples({});
    m_waveform->SetText(m_stream ? DescribeSoundState(*m_stream) : std::string());
    Fill();
}

void AudioPage::Fill()
{
    if (m_stream)
        m_name->SetText(m_stream->GetName());
}

bool AudioPage::Store()
{
    if (!m_stream)
        return true;
    // Tested before anything is written, so a refusal keeps the former name.
    if (m_name->GetText().empty())
        return Refuse("Le nom ne doit pas être vide !");
    m_stream->SetName(m_name->GetText());
    return true;
}

void AudioPage::Leave()
{
    // Stop uses m_stream, so it has to run before the pointer is cleared.
    if (m_stream)
        Stop();
    m_stream = nullptr;
}

void AudioPage::Stop()
{
    m_stream->GetPeriph()->StopDevice();
    StopSound();
}

void AudioPage::OnTimer()
{
    if (!m_stream || m_editingSettings)
        return;
    m_stream->GetPeriph()->StartDevice();
    CarrySound();
    m_waveform->SetText(DescribeSoundState(*m_stream));
}

// The next tick starts everything again, in the new format.
void AudioPage::OnAdvanced()
{
    // The modal dialog keeps the event loop running, so ticks still arrive; without the flag the
    // next one would start the device again in the middle of the edit.
    m_editingSettings = true;
    Stop();
    EditSettings(*m_stream->GetPeriph());
    m_editingSettings = false;
}

CQVPropPageAudio::CQVPropPageAudio()
{
    // Only a recorded microphone has a node for its detection.
    m_record = AddControls("Audio In").AddCheck("record", "Enregistrement", [this] {
        if (Store())
            GetHost().RebuildTree();
    });
}

void CQVPropPageAudio::Fill()
{
    AudioPage::Fill();
    if (m_stream)
        m_record->setChecked(m_stream->IsStored());
}

bool CQVPropPageAudio::Store()
{
    // After a refused name the recording choice is not stored either.
    if (!AudioPage::Store())
        return false;
    if (m_stream)
        m_stream->SetStored(m_record->isChecked());
    return true;
}

void CQVPropPageAudio::CarrySound()
{
    // Called at each tick; it does nothing once the decoder is started.
    m_listener.Start(*m_stream);
    if (!m_stream->IsStarted() || !m_stream->IsConnected())
        return;
    // With no new block, the graph keeps the last one.
    if (const std::optional<ByteSpan> samples = m_listener.Play())
        m_waveform->ShowSamples(*samples);
}

void CQVPropPageAudio::EditSettings(CQVPeriphBasic& device)
{
    CQVDialAudioAvancee(GetApplication(), device, this).DoModal();
}

CQVPropPageAudioSpeaker::CQVPropPageAudioSpeaker()
{
    AddControls("Audio Out");
}

bool CQVPropPageAudioSpeaker::Store()
{
    if (!AudioPage::Store())
        return false;
    // While the page stays open, the next tick starts the device again.
    if (m_stream)
        m_stream->GetPeriph()->StopDevice();
    return true;
}

void CQVPropPageAudioSpeaker::CarrySound()
{
    const int32_t frequency = m_stream->GetSettings().frequency;
    if (frequency <= 0)
        return;
    SetPcmFormat(m_microphone, *m_stream);
    m_microphone.Start();
    // At most one block is sent per tick, described in the same 16-bit mono format that
    // SetPcmFormat gave the recorder.
    if (CQVBuffer samples; m_microphone.Read(samples))
    {
        m_waveform->ShowSamples(samples);
        m_stream->PushAudio(BubbleType::Wave, samples, {frequency, kBitsPerSample, 1}, CQVBubble::kNoTimestamp);
    }
}

void CQVPropPageAudioSpeaker::EditSettings(CQVPeriphBasic& device)
{
    CQVDialAudioSpeakerAvancee(GetApplication(), device, this).DoModal();
}
