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
    if (Bind(node, AnalyseType::Sound))
    {
        StartStream(nullptr);
        m_listener.Start(*FindObject<CQVAudioFlux>(node));
    }
    Fill();
}

void CQVProppageDetectionAudio::Leave()
{
    DetectionPage::Leave();
    m_listener.Stop();
}

void CQVProppageDetectionAudio::OnTimer()
{
    if (!m_stream)
        return;
    m_listener.Play();
    for (CQVBubble record; ReadPreview(record);)
    {
        ByteReader reader(record.GetPayload());
        m_levels->AddLevel(reader.U16());
        m_waveform->ShowSamples(reader.Bytes(reader.U32()));
    }
}

void CQVProppageDetectionAudio::ResetAnalysisSettings()
{
    m_levels->SetThreshold(CQVBubbleFilterAnalyseDetectionAudio::kDefaultThreshold);
    ApplyNow();
}

void CQVProppageDetectionAudio::ResetRecordingSettings()
{
    static_cast<CQVBubbleFilterAnalyseDetectionAudio*>(m_filter)->SetRecordDefaults();
}
