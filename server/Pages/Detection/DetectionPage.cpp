#include "Pages/Detection/DetectionPage.h"

#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "Pages/Detection/LevelPanel.h"
#include "Periphs/QVPeriphBasic.h"
#include "Pipeline/QVVideoManager.h"
#include "Toolkit/Form.h"

void DetectionPage::AddLevelControls(Form& group)
{
    m_levels = group.Add<LevelPanel>("levels", {}, [this] { ApplyNow(); });
    group.AddButtonRow().AddButton("defaults", "Paramètres par défaut", [this] { ResetAnalysisSettings(); });
}

void DetectionPage::AddRecordingGroup(Form& page)
{
    Form group = page.AddGroup("Enregistrement");
    m_storeAll = group.AddRadio("storeAll", "Tout enregistrer", [this] { OnRecordingMode(); });
    m_storeSmart = group.AddRadio("storeSmart", "Enregistrement intelligent", [this] { OnRecordingMode(); });
}

bool DetectionPage::Bind(const CQVTreeObject& node, AnalyseType type)
{
    auto* stream = FindObject<CQVFluxBasic>(node);
    auto* filter = stream ? m_filters.Find(type, stream->GetGUID()) : nullptr;
    m_filter = dynamic_cast<CQVBubbleFilterAnalyseRecorder*>(filter);
    m_stream = m_filter ? stream : nullptr;
    setEnabled(m_filter != nullptr);
    return m_filter != nullptr;
}

void DetectionPage::Fill()
{
    if (!m_filter)
        return;
    m_levels->ClearHistory();
    m_levels->SetThreshold(m_filter->GetLevel());
    (m_filter->GetStoreAll() ? m_storeAll : m_storeSmart)->setChecked(true);
}

bool DetectionPage::Store()
{
    if (m_filter)
        m_filter->SetLevel(m_levels->GetThreshold());
    return true;
}

void DetectionPage::Leave()
{
    if (!m_filter)
        return;
    m_stream->GetPeriph()->StopDevice();
    m_manager.StopStream(m_stream->GetGUID());
    m_filter->StopPreview();
    m_stream = nullptr;
    m_filter = nullptr;
}

void DetectionPage::StartStream(CQVFluxBasic* previewed)
{
    m_stream->GetPeriph()->StartDevice(previewed);
    m_manager.StartStream(m_stream->GetGUID());
}

bool DetectionPage::ReadPreview(CQVBubble& record)
{
    if (!m_filter->IsStarted())
    {
        m_filter->SetStream(m_stream->GetGUID());
        m_filter->StartPreview();
    }
    return m_filter->GetOutput(CQVBubbleFilterAnalyseBasic::kPreviewOutput)->ReadNext(record, m_previewCursor);
}

// A click on the mode already chosen resets too: it is the operator's only way back to the standard recording settings.
void DetectionPage::OnRecordingMode()
{
    ResetRecordingSettings();
    if (m_storeAll->isChecked())
        m_filter->SetStoreAll(true);
}
