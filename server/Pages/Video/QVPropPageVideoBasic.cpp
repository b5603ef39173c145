/*
 * Shows one stream with its settings, a live preview and measured figures, and stores what the
 * user changes. SetObject finds the stream, fills the fields and starts the preview; OnTimer then
 * brings pictures and sound, while a second timer refreshes the figures. Store may stop the
 * preview, and OnTimer starts it again. Whatever can replace the stream objects first calls
 * Leave(), which drops the preview and m_stream together, and afterwards finds the stream again by
 * its GUID.
 */
#include "Pages/Video/QVPropPageVideoBasic.h"

#include "App/QVMyApp.h"
#include "Pages/Video/QVDialPTZ.h"
#include "Pages/Video/QVDialVideoAvancee.h"
#include "Pages/Video/QVDialVideoRTSPAvancee.h"
#include "Pages/Video/QVDialZoom.h"
#include "Pages/Video/StreamPreview.h"
#include "Pages/Video/VideoStreams.h"
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "System/App/ShownText.h"
#include "System/Text/Format.h"
#include "Toolkit/Prompts.h"
#include "Toolkit/QVJpegControl.h"
#include "Toolkit/StreamStateText.h"
#include "Video/QVJpeg.h"

#include <QMouseEvent>

namespace
{

// The reference image is at most this many pixels wide; a narrower picture keeps its size.
constexpr int kReferenceWidth = 320;
constexpr int kReferenceQuality = 70;
// The figures are refreshed five times a second.
constexpr std::chrono::milliseconds kStatusPeriod{200};

// The device replaces its streams only when it sees the codec change, so the profile's codec goes through SetStreamCodec.
void TakeProfileSettings(CQVPeriphBasic& device)
{
    // A reference into the device's settings, so ChooseDefaultSettings changes what it reads.
    std::string& codec = device.GetVideoSettings(0).codec;
    const std::string previous = codec;
    device.ChooseDefaultSettings();
    // The exchange puts the old codec back and hands over the profile's. With MJPEG before and
    // another codec in the profile, the device again holds MJPEG when the call arrives, and so
    // sees a change.
    device.SetStreamCodec(0, std::exchange(codec, previous));
}

// A setting that the camera chooses by itself shows what the stream is measured to bring: its size, its bit rate in place of a
// quality, and its frame rate.
void ShowMeasuredSettings(const TMeasuredRows& rows, const std::optional<StreamPreview::TFigures>& figures)
{
    const StreamPreview::TFigures measured = figures.value_or(StreamPreview::TFigures{});
    // A null row belongs to a setting that the user can adjust, and keeps its stored value. A
    // figure of zero counts as not measured and leaves the cell blank.
    const auto show = [](QTreeWidgetItem* row, bool known, const std::string& text) {
        if (row)
            row->setText(1, known ? ToQString(text) : QString());
    };
    show(rows.resolution, measured.width != 0, std::to_string(measured.width) + "x" + std::to_string(measured.height));
    show(rows.quality, measured.bitRate != 0, FormatShownBitRate(measured.bitRate, 2));
    show(rows.frameRate, measured.frameRate != 0, FormatShownNumber(measured.frameRate, 1));
}

} // namespace

CQVPropPageVideoBasic::CQVPropPageVideoBasic(const TVideoList& videos, CQVVideoManager& manager)
    : m_videos(videos), m_manager(manager), m_zoomDialog(MakeChild<CQVDialZoom>(this)), m_ptzDialog(MakeChild<CQVDialPTZ>(this))
{
    Form columns = Form(this).AddGroup("Vidéo").AddRow();
    Form left = columns.AddColumn();
    left.GetWidget()->setFixedWidth(250);
    m_name = left.AddEdit("name", "Nom :", [this] { GetHost().SetSelectedItemText(m_name->GetText()); });
    m_profile = left.AddNameCombo("profile", "Profil :", [this] { OnProfileChanged(); });
    m_settings = left.AddList("settings", {"Paramètre", "Valeur"});
    m_settings->setHeaderHidden(true);
    m_settings->setColumnWidth(0, 115);
    left.AddButtonRow().AddButton("advanced", "Avancé...", [this] { OnAdvanced(); });
    m_rotation = left.AddNameCombo("rotation", "Rotation :", [this] { ApplyNow(); });
    m_record = left.AddCheck("record", "Enregistrement", [this] { ApplyNow(); });
    m_reference = left.Add<CQVButtonRef>("reference", {}, "Image de référence");
    connect(m_reference, &QPushButton::clicked, this, [this] { OnReferenceImage(); });

    Form right = columns.AddColumn();
    // The view works on the zoom state inside the zoom dialog, which is why the initialiser list
    // makes that dialog first.
    m_view = right.Add<CQVZoomView>("preview", {}, &m_zoomDialog->GetZoom(), CQVZoomView::Part::Zoom);
    m_view->setMinimumSize(288, 216);
    m_view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Clicks and size changes of the view arrive in eventFilter().
    m_view->installEventFilter(this);
    m_status = {right.AddValue("status1", "Flux 1 :"), right.AddValue("status2", "Flux 2 :")};
    // Two lines each, wrapped: figures that change neither resize the picture nor run past its edge.
    for (QLabel* line : m_status)
    {
        SetTranslated(*line, false);
        line->setWordWrap(true);
        line->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        line->setFixedHeight(2 * line->fontMetrics().lineSpacing());
    }
    StartTimer(this, kStatusPeriod, [this] { ShowStatus(); });
}

CQVPropPageVideoBasic::~CQVPropPageVideoBasic() = default;

void CQVPropPageVideoBasic::SetObject(const CQVTreeObject& node)
{
    // The GUID is taken before the refresh and the stream looked up after it, so no pointer to the
    // stream has to stay valid in between.
    const CQVGUID guid = FindObject<CQVVideoBasic>(node)->GetGUID();
    GetApplication().RefreshAll();
    // Without a stream the page stays idle: Fill, Store and OnTimer all return at once.
    m_stream = FindVideo(m_videos, guid);
    if (!m_stream)
        return;

    Fill();
    m_zoomDialog->Reset();
    StartPreview();
    if (m_stream->GetPeriph()->GetPTZ())
    {
        m_ptzDialog->SetVideo(m_stream);
        GetHost().ShowSideDialog(*m_ptzDialog);
    }
    GetHost().ShowSideDialog(*m_zoomDialog);
}

void CQVPropPageVideoBasic::StartPreview()
{
    // No picture has this empty size, so the first one to arrive is fitted to the view.
    m_fittedSize = {};
    m_preview = std::make_unique<StreamPreview>(m_manager, *m_stream);
    ShowStatus();
}

// The PTZ dialog and the preview both refer to the stream, so they let go of it before the page
// does. Callers that still need the stream must copy the pointer or GUID first.
void CQVPropPageVideoBasic::Leave()
{
    m_ptzDialog->SetVideo(nullptr);
    m_preview.reset();
    m_stream = nullptr;
}

void CQVPropPageVideoBasic::Fill()
{
    if (!m_stream)
        return;
    const CQVPeriphBasic& device = *m_stream->GetPeriph();
    m_name->SetText(m_stream->GetName());

    m_profile->clear();
    // The index also counts disabled profiles, because it is the position in the device's own
    // list. If the first of two is disabled, the second is still added with the value 1.
    for (int index = 0; const TVideoProfile& profile : device.GetVideoProfiles())
    {
        if (profile.enabled)
            m_profile->AddItem(profile.name == TVideoProfile::kBuiltInName ? Translate("Par défaut") : profile.name, index);
        ++index;
    }
    // Offered only while the device is in this state, so the user can keep it but not choose it
    // from another profile.
    if (device.GetProfileIndex() == CQVPeriphBasic::kCustomProfile)
        m_profile->AddItem(Translate("Personnalisé..."), CQVPeriphBasic::kCustomProfile);
    m_profile->SelectValue(device.GetProfileIndex());

    m_settings->clear();
    // Clearing the list deletes its rows, so the pointers to them must go too, or ShowStatus would
    // write to deleted rows.
    m_measuredRows = {};
    FillSettings(0);
    if (FindSecondStream(*m_stream))
        FillSettings(1);

    m_rotation->clear();
    for (const int32_t degrees : GetAdjustableRotations(device).GetValues())
        m_rotation->AddItem(GetRotationLabel(degrees), degrees);
    m_rotation->SelectValue(device.GetVideoSettings(0).rotation);
    EnableField(m_rotation, m_rotation->count() > 0);

    m_referenceImage = m_stream->GetReferenceImage();
    m_reference->SetImage(m_referenceImage);
    m_record->setChecked(m_stream->IsStored());
}

void CQVPropPageVideoBasic::FillSettings(int index)
{
    QTreeWidgetItem* title = m_settings->AddRow({Translate(kStreamTitles[index])});
    QFont bold = m_settings->font();
    bold.setBold(true);
    title->setFont(0, bold);
    title->setFirstColumnSpanned(true);

    const TVideoSettings& settings = m_stream->GetPeriph()->GetVideoSettings(index);
    const TVideoCodecCaps caps = GetAdjustableCaps(*m_stream->GetPeriph(), index);
    TMeasuredRows& measured = m_measuredRows[index];
    // Returns null for a setting with choices and the row for one without. That is how
    // ShowMeasuredSettings knows which cells it may overwrite.
    const auto addRow = [this](std::string_view name, const TCapabilityList& choices, const std::string& value) {
        const bool adjustable = !IsCapabilityListEmpty(choices);
        QTreeWidgetItem* row = m_settings->AddRow({Translate(name), adjustable ? value : ""});
        return adjustable ? nullptr : row;
    };
    // The camera's own codec once the preview has seen it, as the main window's list says it.
    measured.codec = m_settings->AddRow({Translate("Codec"), ShownCodecOf(index)});
    measured.resolution = addRow("Résolution", caps.resolutions, settings.resolutionText);
    // A quality that cannot be chosen leaves its row to the measured bit rate, which it then names.
    const std::string_view qualityName = IsCapabilityListEmpty(caps.qualities) ? "Débit" : "Qualité";
    measured.quality = addRow(qualityName, caps.qualities, GetQualityLabel(settings.quality));
    // A stored frame rate of 0 is shown as the maximum.
    measured.frameRate =
        addRow("Fps", caps.frameRates, settings.frameRate == 0 ? Translate("Max") : std::to_string(settings.frameRate));
}

// The streams' threads read the name, the rotation and the profile, so the preview stops while one of them changes, and the next
// tick starts it again unless the page is left meanwhile. The recording switch and the reference image change under a running
// preview.
bool CQVPropPageVideoBasic::Store()
{
    if (!m_stream)
        return true;
    // Checked before anything is written, so a refused name leaves the stream and the device
    // unchanged.
    if (m_name->GetText().empty())
        return Refuse("Le nom ne doit pas être vide !");
    CQVVideoBasic& stream = *m_stream;
    CQVPeriphBasic& device = *stream.GetPeriph();
    // A reference, so the assignment below changes the device itself. The new value is therefore
    // read and compared first.
    int32_t& rotation = device.GetVideoSettings(0).rotation;
    const auto newRotation = static_cast<int32_t>(m_rotation->GetValue(rotation));
    const auto profile = static_cast<int>(m_profile->GetValue(device.GetProfileIndex()));
    if (newRotation != rotation || profile != device.GetProfileIndex() || m_name->GetText() != stream.GetName())
    {
        // Must come before the three writes, as the running streams read these values.
        m_preview.reset();
        rotation = newRotation;
        device.SetProfileIndex(profile);
        stream.SetName(m_name->GetText());
    }
    stream.SetReferenceImage(m_referenceImage);
    stream.SetStored(m_record->isChecked());
    return true;
}

void CQVPropPageVideoBasic::OnTimer()
{
    if (!m_stream)
        return;
    // Brings back the preview that Store stopped.
    if (!m_preview)
        StartPreview();
    if (!m_stream->IsConnected())
    {
        m_view->SetText(DescribeStreamState(*m_stream));
        // The old picture is dropped only once; later ticks find the width at 0 and leave the zoom
        // alone.
        if (m_zoomDialog->GetZoom().GetImageWidth() != 0)
            m_zoomDialog->GetZoom().SetJpeg({});
    }
    else if (m_preview->TakeNextPicture())
        ShowPicture();
    m_preview->CarrySound();
}

void CQVPropPageVideoBasic::ShowPicture()
{
    const CQVBitmap& picture = m_preview->GetPicture();
    m_view->SetText({});
    m_zoomDialog->GetZoom().SetImage(picture);
    const QSize size(picture.GetWidth(), picture.GetHeight());
    // Fits only when the picture's size changes, for example from 1280x720 to 640x480. Doing it
    // for every picture would undo the user's zoom at once.
    if (std::exchange(m_fittedSize, size) != size)
        m_zoomDialog->Fit();
}

void CQVPropPageVideoBasic::ShowStatus()
{
    // Leave() drops the preview together with m_stream, which ShownCodecOf uses without a test.
    if (!m_preview)
        return;
    const std::array figures{m_preview->MeasureFirstStream(), m_preview->MeasureSecondStream()};
    for (const int index : {0, 1})
    {
        m_status[index]->setText(KeepDottedNamesWhole(ToQString(figures[index] ? figures[index]->Describe() : "")));
        ShowMeasuredSettings(m_measuredRows[index], figures[index]);
        // The row is null for a stream that FillSettings did not list.
        if (QTreeWidgetItem* codec = m_measuredRows[index].codec)
            codec->setText(1, ToQString(ShownCodecOf(index)));
    }
}

// A second stream that the device rebuilds from the first has no object of its own, and shows what it is set to.
std::string CQVPropPageVideoBasic::ShownCodecOf(int index) const
{
    const CQVVideoBasic* stream = index == 0 ? m_stream : FindSecondStream(*m_stream);
    return stream ? stream->GetShownCodec() : m_stream->GetPeriph()->GetVideoSettings(index).codec;
}

bool CQVPropPageVideoBasic::eventFilter(QObject* watched, QEvent* event)
{
    // Forgetting the fitted size makes the next picture fit the view's new size.
    if (event->type() == QEvent::Resize)
        m_fittedSize = {};
    else if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        CentreCamera(static_cast<QMouseEvent*>(event)->pos());
    // The event is only watched, so the view still gets it.
    return LivePage::eventFilter(watched, event);
}

// The camera wants a point of its whole picture, of which the view may show a part, or more with black bands.
void CQVPropPageVideoBasic::CentreCamera(QPoint click)
{
    CQVPTZBasic* ptz = m_stream && m_stream->GetPeriph()->GetDescriptor().HasPTZ() ? m_stream->GetPeriph()->GetPTZ() : nullptr;
    constexpr int kUnit = CQVGdiImageZoom::kUnit;
    // The whole picture is taken as a square of kUnit by kUnit, and the result is the part of it
    // that the view covers. It can reach beyond the square where there are black bands.
    const TRect visible = m_zoomDialog->GetZoom().GetVisibleRect({0, 0, kUnit, kUnit});
    if (!ptz || visible.Width() <= 0)
        return;
    // Multiplying before dividing keeps the precision of the whole numbers. If the view is 400
    // wide and shows the middle half of the picture, from kUnit / 4 on, a click at 200 gives kUnit
    // / 4 + kUnit / 4, the centre.
    const int x = visible.left + click.x() * visible.Width() / m_view->width();
    const int y = visible.top + click.y() * visible.Height() / m_view->height();
    // A click on a black band falls outside the picture and moves nothing.
    if (QRect(0, 0, kUnit, kUnit).contains(x, y))
        ptz->Move(PTZMoveKind::Center, x, y, 0, m_stream);
}

void CQVPropPageVideoBasic::OnReferenceImage()
{
    if (!m_preview || !m_preview->GetPicture().IsValid())
        return;
    // A copy, because the resize must not touch the preview's own picture.
    CQVBitmap picture;
    picture.CopyFrom(m_preview->GetPicture());
    // The height follows in proportion: 1280x720 becomes 320x180.
    if (picture.GetWidth() > kReferenceWidth)
        picture.Resize(kReferenceWidth, picture.GetHeight() * kReferenceWidth / picture.GetWidth());
    // The button changes only when the image was both encoded and saved. The stream itself gets
    // the image in Store.
    if (CQVJpeg jpeg; jpeg.Encode(picture, kReferenceQuality) && jpeg.Save(m_referenceImage))
        m_reference->SetImage(m_referenceImage);
}

void CQVPropPageVideoBasic::OnProfileChanged()
{
    // Leave() clears m_stream, so the pointer is copied. It is last used as the argument of
    // TakeProfileSettings, which can end the stream object; after that only the GUID serves.
    const CQVVideoBasic* stream = m_stream;
    if (!stream || !Store())
        return;
    Leave();
    const CQVGUID guid = stream->GetGUID();
    // The custom profile has no settings of its own to load, so the device keeps those it has.
    if (stream->GetPeriph()->GetProfileIndex() != CQVPeriphBasic::kCustomProfile)
        TakeProfileSettings(*stream->GetPeriph());
    GetApplication().RefreshAll();
    GetHost().RebuildTreeAndSelect(FindVideo(m_videos, guid));
}

void CQVPropPageVideoBasic::OnAdvanced()
{
    const CQVVideoBasic* stream = m_stream;
    if (!stream)
        return;
    // Pending changes are stored before Leave(), since Store does nothing without m_stream. The
    // dialog then starts from the stored values.
    ApplyNow();
    Leave();

    CQVMyApp& app = GetApplication();
    const CQVGUID guid = stream->GetGUID();
    // The generic camera has its own dialog, and other devices share the one built on
    // capabilities. Saving there can replace the streams, so only the GUID is used afterwards.
    if (auto* generic = dynamic_cast<CQVPeriphHTTPRTSP*>(stream->GetPeriph()))
        CQVDialVideoRTSPAvancee(app, *generic, guid, this).DoModal();
    else
        CQVDialVideoAvancee(app, *stream->GetPeriph(), guid, this).DoModal();
    GetHost().RebuildTreeAndSelect(FindVideo(m_videos, guid));
}
