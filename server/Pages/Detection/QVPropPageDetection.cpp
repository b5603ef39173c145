/*
 * Shows a camera's live picture under an editable mask, next to the difference image of its motion
 * analysis. SetObject binds the stream and Fill copies the filter's mask into the editor; a mask
 * edit calls ApplyNow, and Store copies the mask back. Each timer tick polls for a new picture and
 * for at most one analysis record, and either may be absent.
 */
#include "Pages/Detection/QVPropPageDetection.h"

#include "Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Bubble/Typed/QVBubbleImage.h"
#include "Pages/Detection/LevelPanel.h"
#include "Pages/Detection/MaskEditor.h"
#include "Periphs/QVPeriphBasic.h"
#include "Pipeline/QVVideoManager.h"
#include "System/Buffer/ByteIO.h"
#include "Toolkit/Form.h"
#include "Toolkit/StreamStateText.h"

CQVPropPageDetection::CQVPropPageDetection(CQVListBubbleFilterAnalyse& filters, CQVVideoManager& manager)
    : DetectionPage(filters, manager)
{
    Form form(this);
    Form group = form.AddGroup("Détection d'événements");
    Form pictures = group.AddRow();
    Form left = pictures.AddColumn();
    left.AddLabel("Masque de détection :");
    m_editor = left.Add<MaskEditor>("mask", {}, [this] { ApplyNow(); });
    Form right = pictures.AddColumn();
    right.AddLabel("Détection :");
    m_analysis = right.Add<CQVJpegControl>("analysis", {});
    for (QWidget* picture : std::initializer_list<QWidget*>{m_editor, m_analysis})
        picture->setMinimumSize(240, 180);
    group.AddLabel("Clic gauche et glisser : ajoute");
    group.AddLabel("Clic droit et glisser : supprime");
    AddLevelControls(group);
    AddRecordingGroup(form);
}

void CQVPropPageDetection::SetObject(const CQVTreeObject& node)
{
    m_editor->ShowStatus({});
    m_analysis->ShowText({});
    // The sequence number belongs to the previous stream's images, so it starts again.
    m_shownImage = 0;
    if (Bind(node, AnalyseType::Motion))
        StartStream(m_stream);
    Fill();
}

void CQVPropPageDetection::Fill()
{
    // Without a bound filter there is no mask to show, but the base class still fills its part.
    if (m_filter)
        m_editor->EditMask(GetFilter().GetMask());
    DetectionPage::Fill();
}

bool CQVPropPageDetection::Store()
{
    if (m_filter)
        GetFilter().SetMask(m_editor->GetEditedMask());
    return DetectionPage::Store();
}

CQVBubbleFilterAnalyseDetection& CQVPropPageDetection::GetFilter() const
{
    // The cast holds because SetObject binds with AnalyseType::Motion; m_filter must be set.
    return static_cast<CQVBubbleFilterAnalyseDetection&>(*m_filter);
}

void CQVPropPageDetection::ResetAnalysisSettings()
{
    GetFilter().SetDefaults(/*recording=*/false, /*analysis=*/true);
    // Brings the reset mask into the editor; otherwise the next Store would write the old one
    // back.
    Fill();
}

void CQVPropPageDetection::ResetRecordingSettings()
{
    GetFilter().SetDefaults(/*recording=*/true, /*analysis=*/false);
}

void CQVPropPageDetection::OnTimer()
{
    if (!m_stream)
        return;
    const CQVPeriphBasic& device = *m_stream->GetPeriph();
    // A missing analysis stream is reported ahead of a lost connection. A device that rebuilds its
    // second stream passes on to the connection test.
    if (!device.UsesSecondStream() && !device.RebuildsSecondStream())
        m_editor->ShowStatus(Translate("Pas de flux d'analyse disponible"));
    else if (!m_stream->IsConnected())
        m_editor->ShowStatus(DescribeStreamState(*m_stream));
    else
        ShowLivePicture();
    ShowAnalysis();
}

void CQVPropPageDetection::ShowLivePicture()
{
    const auto* pipeline = GetVideoManager().FindVideoConfig(m_stream->GetGUID());
    CQVBubbleBitmap bubble;
    CQVBitmap picture;
    // If any of these steps yields nothing, the editor keeps what it shows.
    if (pipeline && pipeline->GetImageBuffer()->GetLastBitmap(bubble, m_shownImage) && bubble.GetImage(picture))
        m_editor->ShowPicture(picture);
}

void CQVPropPageDetection::ShowAnalysis()
{
    CQVBubble record;
    if (!ReadPreview(record))
        return;
    ByteReader reader(record.GetPayload());
    // The record holds a 32-bit level, a 32-bit byte count and a bitmap of that many bytes, so the
    // reads must keep this order. The level counts even when the bitmap does not load.
    m_levels->AddLevel(reader.U32());
    if (CQVBitmap difference; difference.Load(reader.Bytes(reader.U32())))
        m_analysis->ShowImage(difference);
}
