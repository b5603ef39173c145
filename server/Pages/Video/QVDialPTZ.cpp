/*
 * Turns presses on the arrows into camera moves. A press stores its direction and starts m_hold; a
 * release before the timer ends sends one relative step, while the timeout starts a continuous
 * move that Halt later ends with a move of zero. m_moving tells whether such a move is running.
 * SetVideo chooses the camera and looks for the preset that OnStore reads the current position
 * into.
 */
#include "Pages/Video/QVDialPTZ.h"

#include "Pages/PTZ/AmountSlider.h"
#include "Pages/QVDialProgess.h"
#include "Periphs/QVPeriphBasic.h"

#include <QMouseEvent>

namespace
{

// A press of 150 ms makes a step; one of 500 ms moves the camera from 200 ms on until the release.
constexpr std::chrono::milliseconds kHoldDelay{200};

} // namespace

CQVDialPTZ::CQVDialPTZ(QWidget* parent) : CQVDialog("PTZ", parent)
{
    Form form(this);
    Form top = form.AddButtonRow();
    AddArrow(top, "up", "up", {.tilt = 1});
    AddArrow(top, "zoomIn", "zoomIn", {.zoom = 1});
    Form middle = form.AddButtonRow();
    AddArrow(middle, "left", "left", {.pan = -1});
    middle.AddIconButton("home", "home", "RAZ", [this] { OnReset(); });
    AddArrow(middle, "right", "right", {.pan = 1});
    Form bottom = form.AddButtonRow();
    AddArrow(bottom, "down", "down", {.tilt = -1});
    AddArrow(bottom, "zoomOut", "zoomOut", {.zoom = -1});

    form.AddLabel("Pas et vitesse des flèches :");
    m_pan = AddAmountSlider(form, "panAmount", "Panoramique :");
    m_tilt = AddAmountSlider(form, "tiltAmount", "Inclinaison :");
    m_zoom = AddAmountSlider(form, "zoomAmount", "Zoom :");
    m_store = form.AddButton("store", "Mémoriser", [this] { OnStore(); });
    m_coordinates = form.AddColumn().AddEdit("coordinates", "Coordonnées :");
    m_coordinates->setReadOnly(true);
    m_coordinates->setAlignment(Qt::AlignCenter);

    m_hold.setSingleShot(true);
    connect(&m_hold, &QTimer::timeout, this, [this] {
        m_moving = true;
        Send(PTZMoveKind::Continuous, m_direction);
    });
}

void CQVDialPTZ::AddArrow(Form row, Form::Text name, Form::Text icon, TDirection direction)
{
    // The click action is empty because a click is reported only after the release, too late to
    // start a move; pressed and released do the work.
    CQVButtonIcon* button = row.AddIconButton(name, icon, {}, [] {});
    connect(button, &QPushButton::pressed, this, [this, direction] {
        m_direction = direction;
        m_hold.start(kHoldDelay);
    });
    connect(button, &QPushButton::released, this, [this] { OnRelease(); });
}

void CQVDialPTZ::SetVideo(CQVVideoBasic* video)
{
    // This has to come before the pointers change, or the stop would go to the new camera and the
    // old one would keep moving.
    Halt();
    m_video = video;
    m_ptz = video ? video->GetPeriph()->GetPTZ() : nullptr;
    // The preset is the position of the step in the current tour that belongs to this stream.
    // Without a tour or such a step it is null, and storing is disabled.
    const CQVPTZRondeVCam* tour = m_ptz ? m_ptz->GetCurrentTour() : nullptr;
    const CQVPTZVideoPosition* step =
        tour ? tour->FindIf([video](const CQVPTZVideoPosition& other) { return other.GetVideo() == video; }) : nullptr;
    m_preset = step ? step->GetPosition() : nullptr;
    m_store->Enable(m_preset != nullptr);
    EnableField(m_coordinates, m_preset != nullptr);
    ShowCoordinates();
}

void CQVDialPTZ::Send(PTZMoveKind kind, TDirection direction)
{
    if (m_ptz)
    {
        // The direction gives the sign and the slider the amount: left with the pan slider at 30
        // sends -30, 0, 0. An empty direction gives zero on each axis, which is the stop.
        m_ptz->Move(kind, direction.pan * m_pan->value(), direction.tilt * m_tilt->value(), direction.zoom * m_zoom->value(),
                    m_video);
    }
}

void CQVDialPTZ::Halt()
{
    m_hold.stop();
    // The flag is cleared as it is read, so a release that follows a Hide does not send a second
    // stop.
    if (std::exchange(m_moving, false))
        Send(PTZMoveKind::Continuous, {});
}

void CQVDialPTZ::OnRelease()
{
    // The timer still runs only if the press was short. This has to be asked before Halt, which
    // stops it.
    if (m_hold.isActive())
        Send(PTZMoveKind::Relative, m_direction);
    Halt();
}

// A click on the background is the operator's way to stop a camera that runs away.
bool CQVDialPTZ::event(QEvent* event)
{
    // If the window is hidden or loses focus during a press, the release may not arrive, so the
    // move is ended here. The background click sends its stop directly because Halt sends one only
    // when m_moving is set.
    if (event->type() == QEvent::Hide || event->type() == QEvent::WindowDeactivate)
        Halt();
    else if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
        Send(PTZMoveKind::Continuous, {});
    return CQVDialog::event(event);
}

void CQVDialPTZ::OnReset()
{
    CQVPTZPosition origin;
    origin.SetValid(true);
    if (m_ptz)
        m_ptz->GotoPosition(&origin, CQVPTZBasic::kFullSpeed, m_video);
}

void CQVDialPTZ::OnStore()
{
    // A preset is found only through m_ptz, so this test covers both pointers.
    if (!m_preset)
        return;
    CQVDialProgess(this, "PTZ", "Connexion en cours...").Run([ptz = m_ptz, preset = m_preset, video = m_video] {
        ptz->ReadPosition(preset, video);
    });
    ShowCoordinates();
}

void CQVDialPTZ::ShowCoordinates()
{
    m_coordinates->SetText(m_preset ? m_preset->GetCoordinatesText() : "");
}
