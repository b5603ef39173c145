/*
 * Shows and plays a microphone's sound while its analysis runs. SetObject binds the stream, then
 * starts it and the listener. The timer keeps playback going and moves the analysis records into
 * the level curve and the waveform, until Leave stops the listener and forgets the sound.
 */
#include "Pages/Detection/QVProppageDetectionAudio.h"

#include "Analyse/QVBubbleFilterAnalyseDetectionAudio.h"
#include "Pages/Detection/LevelPanel.h"
#include "Periphs/Audio/QVAudioBasic.h"
#include "System/Buffer/ByteIO.h"
#include "Toolkit/Form.h"

CQVProppageDetectionAudio::CQVProppageDetectionAudio(CQVListBubbleFilterAnalyse& filters, CQVVideoManager& manager)
    : DetectionPage(filters, manager)
{
    Form form(this);
    Form group = form.AddGroup("Détection sonore");
    group.AddLabel("Détection :");
    m_waveform = group.Add<WaveformGraph>("waveform", {});
    AddLevelControls(group);
    AddRecordingGroup(form);
}

void CQVProppageDetectionAudio::SetObject(const CQVTreeObject& node)
{
    m_waveform->ShowSamples({});
    // Null if the stream lacks this detection or the node has no audio stream; nothing is started
    // then.
    m_sound = Bind(node, AnalyseType::Sound) ? FindObject<CQVAudioFlux>(node) : nullptr;
    if (m_sound)
    {
        StartStream(nullptr);
        m_listener.Start(*m_sound);
    }
    m_waveform->SetText(m_sound ? DescribeSoundState(*m_sound) : std::string());
    Fill();
}

void CQVProppageDetectionAudio::Leave()
{
    DetectionPage::Leave();
    m_listener.Stop();
    m_sound = nullptr;
}

void CQVProppageDetectionAudio::OnTimer()
{
    if (!m_stream)
        return;
    if (m_sound)
        m_waveform->SetText(DescribeSoundState(*m_sound));
    m_listener.Play();
    // Drains the waiting records, so that each level enters the history while the waveform ends on
    // the newest samples.
    for (CQVBubble record; ReadPreview(record);)
    {
        ByteReader reader(record.GetPayload());
        // The level takes 16 bits here, then follow a 32-bit byte count and the samples.
        m_levels->AddLevel(reader.U16());
        m_waveform->ShowSamples(reader.Bytes(reader.U32()));
    }
}

void CQVProppageDetectionAudio::ResetAnalysisSettings()
{
    m_levels->SetThreshold(CQVBubbleFilterAnalyseDetectionAudio::kDefaultThreshold);
    // SetThreshold mutes the slider's signal, so the new value has to be applied explicitly.
    ApplyNow();
}

void CQVProppageDetectionAudio::ResetRecordingSettings()
{
    static_cast<CQVBubbleFilterAnalyseDetectionAudio*>(m_filter)->SetRecordDefaults();
}
