// The PTZ manager of a camera: its presets, its guard tours and its virtual cameras. A driver derives from it and carries out the
// requests, usually by queueing them for DriveCamera, which runs on the manager's thread.
//
// The device owns it. Any thread may ask for moves, presets and tours. Its lock guards presets, tours and steps, comes before
// those of the device's lists, and is never held while the camera is waited for; whoever edits the lists by hand holds Lock().
#pragma once

#include "Periphs/PTZ/PTZReply.h"
#include "Periphs/PTZ/QVPTZRondeVCam.h"
#include "Periphs/Videos/QVVideoBasic.h"

#include <algorithm>

enum class PTZMode : int32_t
{
    Manual,
    GuardTour,
    VirtualCameras, // each step has a stream of its own, which gets the frames taken at its preset
    Views           // each step aims one view of a multi-view camera, again whenever its stream comes back
};

enum class PTZMoveKind : int32_t
{
    Center,    // on the point (x, y), in thousandths of the picture from its top left; z is an area zoom, or 0
    Relative,  // in thousandths
    Continuous // at speeds of -100 to 100; all 0 stops
};

// Positive values pan right, tilt up and zoom in.
struct TPTZMove
{
    PTZMoveKind kind = PTZMoveKind::Center;
    int32_t x = 0;
    int32_t y = 0;
    int32_t z = 0;
};

class CQVPTZBasic : public CQVFluxBasic, public PTZControl
{
public:
    static constexpr int kFullSpeed = 100;
    static constexpr int kThousandths = 1000; // a relative move of a full turn, or the width and height of the picture

    // What a client, a window or the automaton asks is brought into the ranges of TPTZMove before any driver sees it, so that no
    // driver scales a number that means nothing into a request that its camera would take.
    static TPTZMove Limit(const TPTZMove& move);
    static int LimitSpeed(int speed) { return std::clamp(speed, 0, kFullSpeed); }

    CQVPTZBasic();
    ~CQVPTZBasic() override; // where Walk is whole

    std::string_view GetClassName() const override { return "CQVPTZBasic"; }
    void SetDevice(CQVPeriphBasic* device) override;
    [[nodiscard]] std::unique_lock<const CQVCriticalSection> Lock() const { return std::unique_lock(m_section); }

    bool Start() override;
    void StartWithVideo(CQVVideoBasic* video); // for a preview: the stream starts and stops with the manager
    void Stop() override;

    PTZMode GetMode() const { return m_mode; }
    void SetMode(PTZMode mode); // a change deletes every tour, and the streams of virtual cameras
    uint32_t GetTimeoutRequest() const { return m_timeoutRequestMs; } // how long an operator's request holds the tour up
    void SetTimeoutRequest(uint32_t milliseconds) { m_timeoutRequestMs = milliseconds; }
    bool GetSaveVCamPos() const { return m_saveVCamPos; } // a virtual camera keeps the aim that an operator gave it
    void SetSaveVCamPos(bool save) { m_saveVCamPos = save; }
    bool GetStartMode() const { return m_startAtDefault; } // the camera goes to the default preset at the start
    void SetStartMode(bool atDefault) { m_startAtDefault = atDefault; }

    // `video` is the stream on whose picture the request was made, or null. One that is not internal is an operator's.
    bool Move(PTZMoveKind kind, int32_t x, int32_t y, int32_t z, CQVVideoBasic* video = nullptr, bool internal = false);
    bool GotoPosition(CQVPTZPosition* preset, int speed, CQVVideoBasic* video = nullptr, bool internal = false);
    bool ReadPosition(CQVPTZPosition* preset, CQVVideoBasic* video = nullptr, bool internal = false); // waits for the camera
    void RecallPreset(CQVPTZPosition* preset, int speed, CQVVideoBasic* video = nullptr, bool internal = false);
    void GotoPreset(CQVPTZPosition* preset) override { CallPreset(preset, {}); } // for a client or the automaton
    // The same, for a caller that would know what the camera made of it. Never waits; the driver settles the reply later.
    void CallPreset(CQVPTZPosition* preset, PTZReply reply);
    // The longest that the driver takes over a request whose reply it settles; 0 when it settles none.
    virtual uint32_t GetReplyTimeout() const { return 0; }

    CQVListPTZPosition& GetPositionList() { return m_presets; }
    virtual CQVPTZPosition* AddPosition(std::unique_ptr<CQVPTZPosition> preset);
    // Renames the preset, then reads the camera's current position into it, which waits for the camera.
    void RenamePosition(CQVPTZPosition* preset, std::string_view name);
    virtual void RemovePosition(CQVPTZPosition* preset); // and the steps that use it

    CQVListPTZRondeVCam& GetTourList() { return m_tours; }
    CQVPTZRondeVCam* GetCurrentTour() const override;
    void SelectTour(CQVPTZRondeVCam* tour) override;
    void RemoveTour(CQVPTZRondeVCam* tour);

    // Of the current tour. The step of a virtual camera comes and goes with its stream.
    CQVPTZVideoPosition* AddStep(CQVPTZPosition* preset);
    void RemoveStep(CQVPTZVideoPosition* step);
    void SwapSteps(CQVPTZVideoPosition* first, CQVPTZVideoPosition* second);

    // Finds again, among the presets and the device's first streams, what each step names; drops the steps that have lost either.
    void CheckTours();
    void ReplaceVideo(const CQVVideoBasic* old, CQVVideoBasic* video); // in every tour

    void Exchange(SettingsArchive& archive) override;

protected:
    // The driver's side. The first two may run under the manager's lock, on any thread, and must not wait.
    virtual void OnMove(const TPTZMove& /*move*/, const CQVVideoBasic* /*video*/) {}
    // A driver that can tell whether the camera took a go-to settles its reply; one that cannot lets it go.
    virtual void OnGoto(const CQVPTZPosition& /*preset*/, int /*speed*/, const CQVVideoBasic* /*video*/, PTZReply /*reply*/) {}
    virtual bool OnReadPosition(CQVPTZPosition& /*preset*/, const CQVVideoBasic* /*video*/) { return false; }
    // Under the manager's lock, and must not wait: gives the preset its new name, and a driver whose camera keeps its presets
    // queues what renames the camera's copy. The position is read afterwards, whatever the driver.
    virtual void OnRename(CQVPTZPosition& preset, std::string_view name);

    // On the manager's thread, without its lock; true when it did something. GetThread().Wake() asks for a call.
    virtual bool DriveCamera() { return false; }

    bool Process() final;

private:
    struct Walk;

    void NoteRequest(const CQVVideoBasic* video, bool internal);
    bool Goto(CQVPTZPosition* preset, int speed, CQVVideoBasic* video, bool internal, PTZReply reply);
    void Recall(CQVPTZPosition* preset, int speed, CQVVideoBasic* video, bool internal, PTZReply reply);
    CQVPTZVideoPosition* FindStepOf(CQVGUID video) const;
    void BindPreset(CQVPTZPosition& preset);
    void SetCurrentTour(CQVPTZRondeVCam* tour);
    CQVPTZRondeVCam* FindDefaultTour() const;
    void FinishLoading();
    CQVVideoBasic* CreateVirtualCamera(const CQVPTZPosition& preset);
    void DeleteStep(CQVPTZRondeVCam& tour, CQVPTZVideoPosition& step);
    void KeepOnlyFirstStream();

    void RestartWalk();
    void RunAutomaticMode();
    void WalkTour();
    void BeginStep(CQVPTZVideoPosition& step);
    void AimViews();
    void ResumeAfterOperator();
    void MaskStreams(bool masked);
    bool ForwardFrames();
    void ShowIn(const CQVVideoBasic* video);

    CQVCriticalSection m_section;
    std::atomic<PTZMode> m_mode{PTZMode::Manual};
    std::atomic<uint32_t> m_timeoutRequestMs{5000};
    std::atomic<bool> m_saveVCamPos{false};
    std::atomic<bool> m_startAtDefault{false};
    CQVListPTZPosition m_presets;
    CQVListPTZRondeVCam m_tours{*this};
    CQVPTZRondeVCam* m_currentTour = nullptr;
    CQVGUID m_previewStream;
    const std::unique_ptr<Walk> m_walk;
};

// Only the first manager of a device is used.
class CQVListPTZBasic : public CQVListFlux<CQVPTZBasic>
{
public:
    CQVListPTZBasic() : CQVListFlux("PTZ_MANAGER", "ptz") {}
};
