/*
 * Edits a video alert while it runs, so that a change of mask, threshold or frequency goes to the
 * filter at once through ApplyChange. StartPreview runs the device, the decoding pipeline and the
 * filter's preview together, and StopPreview ends them. On the timer, the live picture comes from
 * the pipeline's image buffer, and the level and the working picture from the filter's preview
 * output. m_updating keeps the callbacks quiet while Fill or Store is at work.
 */
#include "Pages/Analytics/QVPropPageAlerteVideo.h"

#include "Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "Bubble/Typed/QVBubbleImage.h"
#include "Pages/Analytics/AnalysisFrequencies.h"
#include "Pages/Detection/LevelPanel.h"
#include "Pages/Detection/MaskEditor.h"
#include "Periphs/QVPeriphBasic.h"
#include "Pipeline/QVVideoManager.h"
#include "System/Buffer/ByteIO.h"
#include "Toolkit/Form.h"
#include "Toolkit/StreamStateText.h"

#include <QScopedValueRollback>

CQVPropPageAlerteVideo::CQVPropPageAlerteVideo(const TAnalyticsModules& modules, CQVVideoManager& manager)
    : LivePage(kObjectPage), m_modules(modules), m_manager(manager)
{
    Form form(this);
    Form group = form.AddGroup("Alerte vidéo");
    Form names = group.AddRow();
    m_name = names.AddEdit("name", "Nom :", [this] {
        if (!m_updating)
            GetHost().SetSelectedItemText(m_name->GetText());
    });
    m_streamList = names.AddNameCombo("camera", "Flux vidéo :", [this] { OnStreamChanged(); });
    m_stream.emplace(*m_streamList);
    m_frequency = group.AddCombo("frequency", "Fréquence d'analyse :", {}, [this] { ApplyChange(); });

    Form pictures = group.AddRow();
    Form left = pictures.AddColumn();
    left.AddLabel("Masque d'analyse :");
    m_editor = left.Add<MaskEditor>("mask", {}, [this] { ApplyChange(); });
    Form right = pictures.AddColumn();
    right.AddLabel("Analyse :");
    m_analysis = right.Add<CQVJpegControl>("analysis", {});
    for (QWidget* picture : std::initializer_list<QWidget*>{m_editor, m_analysis})
        picture->setMinimumSize(240, 180);
    group.AddLabel("Clic gauche et glisser : ajoute");
    group.AddLabel("Clic droit et glisser : supprime");
    m_levels = group.Add<LevelPanel>("levels", {}, [this] { ApplyChange(); });
    group.AddButtonRow().AddButton("defaults", "Paramètres par défaut", [this] { OnDefaults(); });
}

void CQVPropPageAlerteVideo::SetObject(const CQVTreeObject& node)
{
    m_filter = FindObject<CQVBubbleFilterAnalyseAlerteVideo>(node);
    m_editor->ShowStatus({});
    m_analysis->ShowText({});
    // This position belongs to the image buffer of one stream, so it goes back to 0 for another
    // filter here and for another stream in OnStreamChanged.
    m_shownImage = 0;
    StartPreview();
    Fill();
}

CQVFluxBasic* CQVPropPageAlerteVideo::FindStream() const
{
    const CQVGUID stream = m_filter ? m_filter->GetStreamGUID() : CQVGUID{};
    for (CQVVideoBasic* video : m_modules.videos)
    {
        if (!stream.IsNull() && video->GetGUID() == stream)
            return video;
    }
    return nullptr;
}

// The analysis never refuses. An interval that the list does not offer stays as it is stored.
void CQVPropPageAlerteVideo::Fill()
{
    if (!m_filter)
        return;
    // A callback let through halfway would store a form that is only partly filled: after
    // SetThreshold, for example, the editor still holds the mask of the filter shown before, which
    // would overwrite this one's. The rollback restores the former value on return, so a nested
    // call does not lift the guard too early.
    const QScopedValueRollback updating(m_updating, true);
    m_stream->Fill(m_modules.videos);
    m_stream->Select(m_filter->GetStreamGUID());
    m_streamList->FitDropDownWidth();
    m_levels->ClearHistory();
    m_levels->SetThreshold(m_filter->GetLevel());
    m_editor->EditMask(m_filter->GetMask());
    FillFrequencies(*m_frequency);
    if (!m_frequency->SelectValue(m_filter->GetFrameInterval()))
        m_frequency->setCurrentIndex(-1);
    m_name->SetText(m_filter->GetName());
}

bool CQVPropPageAlerteVideo::Store()
{
    if (!m_filter)
        return true;
    const QScopedValueRollback updating(m_updating, true);
    // Mask and level changes also end up here, so the stream is set only when it really differs.
    if (const CQVGUID stream = m_stream->GetSelected(); stream != m_filter->GetStreamGUID())
        m_filter->SetStream(stream);
    m_filter->SetName(m_name->GetText());
    m_filter->SetLevel(m_levels->GetThreshold());
    m_filter->SetMask(m_editor->GetEditedMask());
    // Index -1 is what Fill leaves for an interval missing from the list. Skipping it lets a
    // change of the mask alone keep that interval.
    if (m_frequency->currentIndex() >= 0)
        m_filter->SetFrameInterval(static_cast<uint32_t>(m_frequency->GetValue()));
    return true;
}

bool CQVPropPageAlerteVideo::Delete(CQVObject* object)
{
    auto* filter = dynamic_cast<CQVBubbleFilterAnalyseBasic*>(object);
    if (!filter)
        return false;
    m_modules.filters.Delete(filter);
    return true;
}

void CQVPropPageAlerteVideo::StartPreview()
{
    if (!m_filter)
        return;
    m_previewed = FindStream();
    if (m_previewed)
    {
        m_previewed->GetPeriph()->StartDevice(m_previewed);
        // The filter analyses the same buffer that ShowLivePicture shows. It is handed over before
        // the pipeline and the preview start; without a pipeline the filter gets no buffer here.
        if (const auto* pipeline = m_manager.FindVideoConfig(m_previewed->GetGUID()))
            m_filter->SetDecodedInput(pipeline->GetImageBuffer());
        m_manager.StartStream(m_previewed->GetGUID());
    }
    m_filter->SetStream(m_filter->GetStreamGUID());
    m_filter->StartPreview();
}

void CQVPropPageAlerteVideo::StopPreview()
{
    if (!m_filter)
        return;
    if (m_previewed)
    {
        m_previewed->GetPeriph()->StopDevice();
        m_manager.StopStream(m_previewed->GetGUID());
        m_previewed = nullptr;
    }
    m_filter->StopPreview();
    // The buffer belongs to the pipeline just stopped, so the filter lets go of it, but not before
    // its preview has ended.
    m_filter->SetDecodedInput(nullptr);
}

void CQVPropPageAlerteVideo::Leave()
{
    StopPreview();
    // Cleared last, since StopPreview needs it. From here the timer, Store and the callbacks do
    // nothing until SetObject binds a filter again.
    m_filter = nullptr;
}

// The old stream stops whole, pipeline included, before the new one starts.
void CQVPropPageAlerteVideo::OnStreamChanged()
{
    if (m_updating || !m_filter)
        return;
    StopPreview();
    ApplyNow();
    m_levels->ClearHistory();
    m_shownImage = 0;
    StartPreview();
}

void CQVPropPageAlerteVideo::ApplyChange()
{
    if (!m_updating)
        ApplyNow();
}

void CQVPropPageAlerteVideo::OnDefaults()
{
    if (!m_filter)
        return;
    // The reverse of an edit: the filter changes first and the form follows, with Fill's guard
    // keeping the new values from being stored back one by one.
    m_filter->SetDefaults();
    Fill();
}

void CQVPropPageAlerteVideo::OnTimer()
{
    if (!m_filter)
        return;
    // The first case that fits gives the message, so a device that neither has nor rebuilds a
    // second stream is reported as such even while it is disconnected. The analysis below is shown
    // in each case.
    if (const CQVFluxBasic* stream = FindStream(); !stream)
        m_editor->ShowStatus(Translate("Pas de flux vidéo sélectionné"));
    else if (const CQVPeriphBasic& device = *stream->GetPeriph(); !device.UsesSecondStream() && !device.RebuildsSecondStream())
        m_editor->ShowStatus(Translate("Pas de flux d'analyse disponible"));
    else if (!stream->IsConnected())
        m_editor->ShowStatus(DescribeStreamState(*stream));
    else
        ShowLivePicture(*stream);
    ShowAnalysis();
}

void CQVPropPageAlerteVideo::ShowLivePicture(const CQVFluxBasic& stream)
{
    // If there is no pipeline, no picture from its buffer or no bitmap in the bubble, the editor
    // keeps the picture it has.
    const auto* pipeline = m_manager.FindVideoConfig(stream.GetGUID());
    CQVBubbleBitmap bubble;
    CQVBitmap picture;
    if (pipeline && pipeline->GetImageBuffer()->GetLastBitmap(bubble, m_shownImage) && bubble.GetImage(picture))
        m_editor->ShowPicture(picture);
}

void CQVPropPageAlerteVideo::ShowAnalysis()
{
    CQVBubble record;
    if (!m_filter->IsStarted() ||
        !m_filter->GetOutput(CQVBubbleFilterAnalyseBasic::kPreviewOutput)->ReadNext(record, m_previewCursor))
        return;
    // The payload holds the level, then the length of the picture, then its bytes: with a picture
    // of 1000 bytes, 4 + 4 + 1000. The level joins the graph even when the picture does not load.
    ByteReader reader(record.GetPayload());
    m_levels->AddLevel(reader.U32());
    if (CQVBitmap difference; difference.Load(reader.Bytes(reader.U32())))
        m_analysis->ShowImage(difference);
}
