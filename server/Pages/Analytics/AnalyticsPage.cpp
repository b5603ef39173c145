/*
 * Joins one analysis filter to a form and to a live picture of its camera. SetObject finds the
 * filter, has StartPreview start the camera, the player and the filter's preview, then fills the
 * form; from there OnTimer pulls pictures and records, and Leave stops what was started. Store
 * writes the form back, the name and the stream before the fields of the derived page. m_loading
 * is set while Fill writes the controls, so that their callbacks do not take this for typing.
 */
#include "Pages/Analytics/AnalyticsPage.h"

#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "Periphs/QVPeriphBasic.h"
#include "Toolkit/Prompts.h"
#include "Toolkit/QVJpegControl.h"
#include "Toolkit/StreamStateText.h"

namespace
{

constexpr QSize kPreviewSize{400, 300};

} // namespace

AnalyticsPage::AnalyticsPage(const TAnalyticsModules& modules, std::string_view title, bool connector)
    : LivePage(kObjectPage), m_modules(modules)
{
    Form form(this);
    Form group = form.AddGroup(title);
    Form names = group.AddRow();
    m_name = names.AddEdit("name", "Nom :", [this] {
        if (!m_loading)
            GetHost().SetSelectedItemText(m_name->GetText());
    });
    m_cameraList = names.AddNameCombo("camera", "Caméra associée :", [this] { OnCameraChanged(); });
    m_camera.emplace(*m_cameraList);
    // Derived constructors call GetFields, which dereferences this optional, so it must be set
    // here, before their own members and bodies run.
    m_fields = group.AddColumn("fields");
    if (connector)
        group.AddNote("Ce connecteur garde ses réglages mais ne reçoit rien : ce serveur ne parle pas son protocole.",
                      "notReached");
    m_preview = form.Add<CQVJpegControl>("preview", {});
    m_preview->setMinimumSize(kPreviewSize);
}

void AnalyticsPage::SetObject(const CQVTreeObject& node)
{
    m_filter = FindObject<CQVBubbleFilterAnalyseBasic>(node);
    m_camera->Fill(m_modules.videos);
    m_cameraList->FitDropDownWidth();
    m_picture.Clear();
    m_preview->ShowText({});
    StartPreview();
    Fill();
}

CQVFluxBasic* AnalyticsPage::FindStream() const
{
    const CQVGUID stream = m_filter ? m_filter->GetStreamGUID() : CQVGUID{};
    for (CQVVideoBasic* video : m_modules.videos)
    {
        if (!stream.IsNull() && video->GetGUID() == stream)
            return video;
    }
    return nullptr;
}

void AnalyticsPage::Fill()
{
    if (!m_filter)
        return;
    m_loading = true;
    m_name->SetText(m_filter->GetName());
    m_camera->Select(m_filter->GetStreamGUID());
    LoadFields();
    m_loading = false;
}

bool AnalyticsPage::Store()
{
    if (!m_filter)
        return true;
    // The refusal comes before the first setter, so a filter whose name was emptied on the page
    // keeps its stream and settings as they were.
    if (m_name->GetText().empty())
        return Refuse("Le nom ne doit pas être vide.");
    m_filter->SetName(m_name->GetText());
    m_filter->SetStream(m_camera->GetSelected());
    StoreFields();
    return true;
}

bool AnalyticsPage::Delete(CQVObject* object)
{
    auto* filter = dynamic_cast<CQVBubbleFilterAnalyseBasic*>(object);
    if (!filter)
        return false;
    m_modules.filters.Delete(filter);
    // A Leave that follows still stops the camera and the player, but must not call StopPreview on
    // the deleted filter.
    if (filter == m_filter)
        m_filter = nullptr;
    return true;
}

// The device starts first, so that the player finds the stream connecting; the filter previews even without a stream.
void AnalyticsPage::StartPreview()
{
    if (!m_filter)
        return;
    m_previewed = FindStream();
    if (m_previewed)
    {
        m_previewed->GetPeriph()->StartDevice(m_previewed);
        m_player.SetSource(m_previewed->GetDistributor(), 0, 0, 0, 0);
        m_player.Start();
    }
    m_filter->SetStream(m_filter->GetStreamGUID());
    m_filter->StartPreview();
    // Set even when no camera was found, because the filter's preview runs all the same and Leave
    // has to stop it.
    m_previewing = true;
    OnPreviewStarted();
}

void AnalyticsPage::Leave()
{
    if (!m_previewing)
        return;
    if (m_previewed)
        m_previewed->GetPeriph()->StopDevice();
    m_player.Stop();
    m_previewed = nullptr;
    if (m_filter)
        m_filter->StopPreview();
    m_previewing = false;
}

void AnalyticsPage::RestartPreview()
{
    Leave();
    StartPreview();
}

// A refused name keeps the filter on its old stream, whose preview starts again.
void AnalyticsPage::OnCameraChanged()
{
    if (m_loading)
        return;
    Leave();
    ApplyNow();
    StartPreview();
}

void AnalyticsPage::OnTimer()
{
    if (!m_filter || !m_previewing)
        return;
    const CQVFluxBasic* stream = FindStream();
    const bool live = stream && stream->IsConnected();
    if (!stream)
        m_preview->ShowText(Translate("Pas de flux vidéo sélectionné"));
    else if (!live)
        m_preview->ShowText(DescribeStreamState(*stream));
    else if (m_player.GetNextImage(m_picture))
        ShowPicture();
    CQVBubble record;
    // One record is read per tick even while the camera is down, so the page's figures keep up
    // with the filter. HasChanged is not asked when TakeRecord has returned true. A tick that
    // brings both a new picture and a record that changes the drawing shows the picture twice, the
    // second time with the new figures.
    const bool taken = m_filter->GetOutput(CQVBubbleFilterAnalyseBasic::kPreviewOutput)->ReadNext(record, m_recordCursor);
    if (((taken && TakeRecord(record)) || HasChanged()) && live && m_picture.IsValid())
        ShowPicture();
}

void AnalyticsPage::ShowPicture()
{
    // DrawOver works on a second bitmap, since m_picture may be drawn again with later figures
    // before the next picture comes.
    CQVBitmap shown = m_picture;
    DrawOver(shown);
    m_preview->ShowImage(shown);
}
