// The page of one preset: its name and position, and the camera's live picture, on which the operator steers: a click centres
// the view on that point, a drag moves the camera at a speed that grows with the distance from the centre, with either button.
// "Mémoriser" reads the camera's position into the preset. The camera runs while the page is shown, and is sent to the preset
// once the picture comes. GUI thread only; the PTZ manager carries the requests out on its own thread.
#pragma once

#include "Bubble/Filters/QVVideoPlayer.h"
#include "Pages/LivePage.h"
#include "Toolkit/QVControls.h"
#include "Video/QVBitmap.h"

class CQVJpegControl;
class CQVPeriphBasic;
class CQVPTZBasic;
class CQVPTZPosition;
class CQVVideoBasic;
class QSlider;

class CQVPropPagePTZPosition final : public LivePage
{
public:
    CQVPropPagePTZPosition();

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;
    void Leave() override;

    // The speeds of a drag from the centre of a picture of that size, each from -50 to 50.
    static std::pair<int32_t, int32_t> SteeringSpeeds(QPoint point, QSize size);

private:
    enum class Mouse
    {
        Idle,
        Pressed,
        Steering
    };

    void OnTimer() override;
    void hideEvent(QHideEvent* event) override;
    void ShowPreset();
    void Step(int32_t pan, int32_t tilt, int32_t zoom);
    void OnReset();
    void OnStore();
    void OnMouse(const QMouseEvent& event);
    void StopSteering();
    CQVPTZBasic& GetManager() const;

    CQVPeriphBasic* m_device = nullptr;
    CQVPTZPosition* m_preset = nullptr;
    CQVVideoBasic* m_previewStream = nullptr; // from SetObject to Leave
    bool m_createdStream = false;
    bool m_gotoPending = false;
    bool m_filling = false;
    Mouse m_mouse = Mouse::Idle;

    CQVEdit* m_name;
    QLabel* m_coordinates;
    CQVJpegControl* m_picture;
    QSlider* m_panStep;
    QSlider* m_tiltStep;
    QSlider* m_zoomStep;
    CQVVideoPlayer m_player;
    CQVBitmap m_image;
};
