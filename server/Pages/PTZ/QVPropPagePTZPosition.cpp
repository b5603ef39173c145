/*
 * Shows one preset of a camera and steers that camera over a live preview. SetObject picks or
 * creates the preview stream, OnTimer starts the camera and sends it to the preset once connected,
 * and Leave stops the camera and gives the stream up. Arrows, drags and clicks end in a Move of
 * the PTZ manager on that stream. m_mouse tells a click from a drag, and m_filling keeps the
 * page's own writes to the name field from renaming the tree item.
 */
#include "Pages/PTZ/QVPropPagePTZPosition.h"

#include "Pages/PTZ/AmountSlider.h"
#include "Pages/QVDialProgess.h"
#include "Periphs/PTZ/QVPTZBasic.h"
#include "Periphs/QVPeriphBasic.h"
#include "Toolkit/Form.h"
#include "Toolkit/Prompts.h"
#include "Toolkit/QVJpegControl.h"

#include <QMouseEvent>

namespace
{

constexpr int kSpeedMode = 2;
constexpr int kThousandths = 1000;
constexpr QSize kPictureSize{320, 240}; // the 4:3 of most cameras, whatever the height of the buttons beside it

} // namespace

CQVPropPagePTZPosition::CQVPropPagePTZPosition() : LivePage(kObjectPage)
{
    Form form(this);
    Form preset = form.AddGroup("Préposition");
    m_name = preset.AddEdit("name", "Nom :", [this] {
        if (!m_filling)
            GetHost().SetSelectedItemText(m_name->GetText());
    });
    m_coordinates = preset.AddValue("coordinates", "Coordonnées :");

    Form driving = form.AddGroup("Pilotage");
    Form row = driving.AddRow();
    m_picture = row.Add<CQVJpegControl>("steering", {});
    m_picture->setFixedSize(kPictureSize);
    m_picture->setMouseTracking(true);
    // The right button steers too, so it must not open a menu.
    m_picture->setContextMenuPolicy(Qt::PreventContextMenu);
    m_picture->setCursor(Qt::SizeAllCursor);
    m_picture->SetMouseHandler([this](const QMouseEvent& event) { OnMouse(event); });

    Form buttons = row.AddColumn();
    Form arrows = buttons.AddRow();
    // Returns a callback that holds copies of the directions; the slider amounts are read at the
    // click, in Step.
    const auto step = [this](int32_t pan, int32_t tilt, int32_t zoom) { return [=, this] { Step(pan, tilt, zoom); }; };
    arrows.AddIconButton("left", "left", "<", step(-1, 0, 0));
    arrows.AddIconButton("up", "up", "Monter", step(0, 1, 0));
    arrows.AddIconButton("reset", "home", "RAZ", [this] { OnReset(); });
    arrows.AddIconButton("down", "down", "Descendre", step(0, -1, 0));
    arrows.AddIconButton("right", "right", ">", step(1, 0, 0));
    Form zoom = buttons.AddRow();
    zoom.AddIconButton("zoomIn", "zoomIn", "+", step(0, 0, 1));
    zoom.AddIconButton("zoomOut", "zoomOut", "-", step(0, 0, -1));
    buttons.AddLabel("Pas des flèches :");
    m_panStep = AddAmountSlider(buttons, "panStep", "Panoramique :");
    m_tiltStep = AddAmountSlider(buttons, "tiltStep", "Inclinaison :");
    m_zoomStep = AddAmountSlider(buttons, "zoomStep", "Zoom :");
    buttons.AddButton("store", "Mémoriser", [this] { OnStore(); });
}

CQVPTZBasic& CQVPropPagePTZPosition::GetManager() const
{
    // m_device must not be null; the callers test it first.
    return *m_device->GetPTZ();
}

// A camera whose first streams belong to its virtual cameras gets one for the preview, which Leave deletes.
void CQVPropPagePTZPosition::SetObject(const CQVTreeObject& node)
{
    m_device = FindObject<CQVPeriphBasic>(node);
    m_preset = FindObject<CQVPTZPosition>(node);
    m_mouse = Mouse::Idle;
    m_image.Clear();
    m_picture->ShowText({});
    // Leave must have run for the previous object: clearing the flag forgets a stream made for it,
    // and nothing would then erase it.
    m_createdStream = false;
    m_previewStream = m_device ? m_device->GetVideoList(0)->GetHead() : nullptr;
    if (m_device && !m_previewStream)
    {
        m_previewStream = m_device->CreateVideo(m_device->GetVideoSettings(0).codec, 0);
        m_createdStream = m_previewStream != nullptr;
        if (m_previewStream)
            m_previewStream->SetSettings(1, m_device->GetVideoSettings(0), nullptr);
    }
    m_gotoPending = true;
    Fill();
}

void CQVPropPagePTZPosition::ShowPreset()
{
    m_filling = true;
    m_name->setEnabled(m_preset != nullptr);
    m_name->SetText(m_preset ? m_preset->GetName() : std::string());
    SetPlainText(m_coordinates, m_preset ? m_preset->GetCoordinatesText() : std::string());
    m_filling = false;
}

// A selection on event of the preset is made on the pages of PTZ selections; this page leaves it as it is.
void CQVPropPagePTZPosition::Fill()
{
    if (m_device)
        ShowPreset();
}

bool CQVPropPagePTZPosition::Store()
{
    if (!m_device)
        return false;
    if (!m_preset)
    {
        ShowMessage(this, "Vous devez sélectionner une position.");
        return true;
    }
    if (m_name->GetText().empty())
        return Refuse("Vous devez spécifier un nom.");
    m_preset->SetName(m_name->GetText());
    ShowPreset();
    return true;
}

// The manager keeps the request to delete the preset on the camera until the camera runs again.
bool CQVPropPagePTZPosition::Delete(CQVObject* object)
{
    auto* preset = dynamic_cast<CQVPTZPosition*>(object);
    if (!preset || !m_device)
        return false;
    m_device->StopDevice();
    GetManager().RemovePosition(preset);
    // The page lets go of the removed preset: with null, ShowPreset empties and disables the name
    // field and OnStore does nothing.
    if (preset == m_preset)
        m_preset = nullptr;
    return true;
}

void CQVPropPagePTZPosition::Leave()
{
    // The order matters: the stop of a drag goes out while the camera still runs, and the player
    // stops before the stream it reads is erased.
    StopSteering();
    if (!m_device)
        return;
    m_device->StopDevice();
    m_player.Stop();
    if (m_createdStream && m_previewStream)
        m_device->GetVideoList(0)->Erase(m_previewStream);
    // With no stream OnTimer does nothing, so a late tick cannot start the camera again.
    m_previewStream = nullptr;
    m_createdStream = false;
}

void CQVPropPagePTZPosition::hideEvent(QHideEvent* event)
{
    // A hidden page may never get the release of the button, and the camera would go on turning.
    StopSteering();
    LivePage::hideEvent(event);
}

// The camera goes to the preset once a showing, as soon as its picture comes.
void CQVPropPagePTZPosition::OnTimer()
{
    if (!m_device || !m_previewStream)
        return;
    // Repeated at each tick, so a camera that Delete has stopped is started again at the next one.
    m_device->StartDevice(m_previewStream);
    // Until the stream is connected the flag stays set and the next tick tries again; once
    // cleared, it keeps later ticks from undoing the operator's own moves.
    if (m_gotoPending && m_previewStream->IsConnected())
    {
        GetManager().RecallPreset(m_preset, CQVPTZBasic::kFullSpeed, m_previewStream);
        m_player.SetSource(m_previewStream->GetDistributor(), kSpeedMode, 0, 0, 0);
        m_player.Start();
        m_gotoPending = false;
    }
    if (GetManager().IsStarted() && m_player.GetNextImage(m_image))
        m_picture->ShowImage(m_image);
}

void CQVPropPagePTZPosition::Step(int32_t pan, int32_t tilt, int32_t zoom)
{
    // Up with a tilt amount of 250 sends pan 0, tilt 250, zoom 0; the move is relative, so a zero
    // leaves its axis where it is.
    if (m_device)
        GetManager().Move(PTZMoveKind::Relative, pan * m_panStep->value(), tilt * m_tiltStep->value(), zoom * m_zoomStep->value(),
                          m_previewStream);
}

void CQVPropPagePTZPosition::OnReset()
{
    if (!m_device)
        return;
    CQVPTZPosition zero;
    zero.SetValid(true);
    GetManager().GotoPosition(&zero, CQVPTZBasic::kFullSpeed);
}

// The camera may take up to 5 s to answer.
void CQVPropPagePTZPosition::OnStore()
{
    const std::string name = m_name->GetText();
    if (!m_device || !m_preset || name.empty())
        return;
    // The work gets the name and the pointers as copies, so it reads no widget.
    CQVDialProgess(this, "PTZ", "Lecture de la position...").Run([manager = &GetManager(), preset = m_preset, name] {
        manager->RenamePosition(preset, name);
    });
    ShowPreset();
}

std::pair<int32_t, int32_t> CQVPropPagePTZPosition::SteeringSpeeds(QPoint point, QSize size)
{
    // The offset from the centre in percent of half the side, then halved. In a 320 x 240 picture
    // the point (240, 60) gives 80 * 200 / 320 = 50, so pan 25, and 60 * 200 / 240 = 50, so tilt
    // 25; the left edge gives -50. Tilt is turned round because y grows downwards. The size must
    // not be zero, and the range holds for points inside it.
    return {((point.x() - size.width() / 2) * 200 / size.width()) / 2,
            ((size.height() / 2 - point.y()) * 200 / size.height()) / 2};
}

// A drag that leaves the picture stops the camera at once, and the release then sends nothing.
void CQVPropPagePTZPosition::OnMouse(const QMouseEvent& event)
{
    if (!m_device)
        return;
    const QPoint point = event.position().toPoint();
    const bool inside = m_picture->rect().contains(point);
    // In Qt a move carries no button of its own, so this serves the press and the release alone.
    const bool button = event.button() == Qt::LeftButton || event.button() == Qt::RightButton;
    switch (event.type())
    {
    case QEvent::MouseButtonPress:
        if (button && inside)
            m_mouse = Mouse::Pressed;
        break;
    case QEvent::MouseMove:
        // With mouse tracking on, moves come without a button held as well.
        if (m_mouse == Mouse::Idle)
            break;
        if (!inside)
        {
            StopSteering();
            break;
        }
        {
            // A new speed goes out at each move inside the picture; from the first one on, the
            // release stops the camera instead of centring it.
            const auto [pan, tilt] = SteeringSpeeds(point, m_picture->size());
            GetManager().Move(PTZMoveKind::Continuous, pan, tilt, 0, m_previewStream);
            m_mouse = Mouse::Steering;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (!button)
            break;
        // A press without a move is a click: the point goes out in thousandths of the picture, so
        // (160, 60) in 320 x 240 becomes (500, 250).
        if (m_mouse == Mouse::Steering)
            StopSteering();
        else if (m_mouse == Mouse::Pressed && inside)
            GetManager().Move(PTZMoveKind::Center, point.x() * kThousandths / m_picture->width(),
                              point.y() * kThousandths / m_picture->height(), 0, m_previewStream);
        m_mouse = Mouse::Idle;
        break;
    default: break;
    }
}

void CQVPropPagePTZPosition::StopSteering()
{
    // Speeds of zero are the stop. It is sent for a drag alone, and Idle afterwards keeps a second
    // call, as from hideEvent and then Leave, from sending it again.
    if (m_mouse == Mouse::Steering && m_device)
        GetManager().Move(PTZMoveKind::Continuous, 0, 0, 0, m_previewStream);
    m_mouse = Mouse::Idle;
}
