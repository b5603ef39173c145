// Steers the camera of the stream on the video page, which owns it. A click on an arrow makes one step; a longer press moves the
// camera until the release. GUI thread only.
#pragma once

#include "Periphs/PTZ/QVPTZBasic.h"
#include "Toolkit/Form.h"
#include "Toolkit/QVDialog.h"

class CQVDialPTZ final : public CQVDialog
{
public:
    explicit CQVDialPTZ(QWidget* parent);

    void SetVideo(CQVVideoBasic* video); // of a device that has a PTZ manager; null lets go of it

protected:
    bool event(QEvent* event) override;

private:
    // -1, 0 or 1 on each axis.
    struct TDirection
    {
        int pan = 0;
        int tilt = 0;
        int zoom = 0;
    };

    void AddArrow(Form row, Form::Text name, Form::Text icon, TDirection direction);
    void Send(PTZMoveKind kind, TDirection direction);
    void Halt();
    void OnRelease();
    void OnReset();
    void OnStore();
    void ShowCoordinates();

    CQVVideoBasic* m_video = nullptr;
    CQVPTZBasic* m_ptz = nullptr;
    CQVPTZPosition* m_preset = nullptr; // when the stream is a virtual camera
    TDirection m_direction;
    QTimer m_hold;
    bool m_moving = false;

    QSlider* m_pan;
    QSlider* m_tilt;
    QSlider* m_zoom;
    CQVButtonIcon* m_store;
    CQVEdit* m_coordinates;
};
