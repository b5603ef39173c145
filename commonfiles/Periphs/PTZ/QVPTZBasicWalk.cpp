// The requests that move the camera, and the automatic modes that run between an operator's requests.
#include "Periphs/PTZ/PTZWalk.h"
#include "Periphs/QVPeriphBasic.h"
#include "System/Log.h"

// Calling it again while started changes nothing. The walk's state is emptied first, so nothing an
// operator did before the last stop carries over. The default tour takes precedence; without one,
// the tour that was current stays so.
bool CQVPTZBasic::Start()
{
    auto lock = Lock();
    if (IsStarted())
        return true;
    *m_walk = {};
    m_walk->goesToStartPreset = m_startAtDefault;
    CQVPTZRondeVCam* tour = FindDefaultTour();
    SetCurrentTour(tour ? tour : m_currentTour);
    for (const auto& video : *GetPeriph()->GetVideoList(0))
    {
        // With virtual cameras just the first stream is started, even for a preview of another:
        // the others get their frames from ForwardFrames. In the other modes a null preview GUID
        // starts every stream, and a set one starts that stream alone.
        const bool feedsVirtualCameras = m_mode == PTZMode::VirtualCameras;
        if (feedsVirtualCameras || m_previewStream.IsNull() || video->GetGUID() == m_previewStream)
            video->Start();
        if (feedsVirtualCameras)
            break;
    }
    lock.unlock();
    return CQVFluxBasic::Start();
}

void CQVPTZBasic::StartWithVideo(CQVVideoBasic* video)
{
    auto lock = Lock();
    if (IsStarted())
        return;
    // Noted before Start, which reads it to choose the streams. A null video leaves a null GUID,
    // so all of them start.
    m_previewStream = video ? video->GetGUID() : CQVGUID();
    lock.unlock();
    Start();
}

void CQVPTZBasic::Stop()
{
    if (!IsStarted())
        return;
    // Stopped before the lock is taken, since Process takes the same lock on the manager's thread.
    CQVFluxBasic::Stop();
    const auto lock = Lock();
    RestartWalk();
    const CQVListVideoBasic& streams = *GetPeriph()->GetVideoList(0);
    // Cleared here, so that a later plain Start is not taken for a preview.
    const CQVGUID preview = std::exchange(m_previewStream, {});
    for (const auto& video : streams)
    {
        // The streams after the first were not started in this mode, so their flags are simply
        // lowered. The first is stopped whichever virtual camera was previewed, as it is the one
        // that Start started.
        if (m_mode == PTZMode::VirtualCameras && video.get() != streams.GetHead())
        {
            video->SetStarted(false);
            video->SetConnected(false);
        }
        else if (video->GetGUID() == preview || (m_mode == PTZMode::VirtualCameras && !preview.IsNull()))
        {
            video->Stop();
        }
    }
}

CQVPTZVideoPosition* CQVPTZBasic::FindStepOf(CQVGUID video) const
{
    // A request made on no picture has a null GUID, which must match no step.
    if (!m_currentTour || video.IsNull())
        return nullptr;
    return m_currentTour->FindIf([video](const CQVPTZVideoPosition& step) { return step.GetVideoGUID() == video; });
}

// An operator takes the camera at once, and must see the picture.
void CQVPTZBasic::NoteRequest(const CQVVideoBasic* video, bool internal)
{
    // The tour's own requests stop here; otherwise each step would hold up the tour that asked for
    // it.
    if (internal)
        return;
    m_walk->operatorHasControl = true;
    m_walk->operatorMoved = false;
    m_walk->operatorVideo = video ? video->GetGUID() : CQVGUID();
    // Each request starts the time afresh: with 5000 ms, requests at 0 and 3000 ms hold the tour
    // up until 8000 ms.
    m_walk->operatorTime.Start(m_timeoutRequestMs);
    m_walk->goesToStartPreset = false;
    // The step number is kept, so the tour resumes at the step that was interrupted. Forgetting
    // the preset reached makes BeginStep send the camera there again; it would otherwise take the
    // camera to be still in place.
    m_walk->phase = Walk::Phase::BeforeStep;
    m_walk->presetReached.Clear();
    MaskStreams(false);
    ShowIn(FindStepOf(m_walk->operatorVideo) ? video : nullptr);
    GetThread().Wake();
}

bool CQVPTZBasic::Move(PTZMoveKind kind, int32_t x, int32_t y, int32_t z, CQVVideoBasic* video, bool internal)
{
    if (kind < PTZMoveKind::Center || kind > PTZMoveKind::Continuous)
        return false;
    // RecallPreset and Goto take this lock again on the same thread, so it must stay one that its
    // holder can take again.
    const auto lock = Lock();

    // The operator steers from the picture of a virtual camera, so the camera first goes back to where that was taken.
    const CQVPTZVideoPosition* step = video && m_mode == PTZMode::VirtualCameras ? FindStepOf(video->GetGUID()) : nullptr;
    // Must come before NoteRequest, whose ShowIn makes this stream the current one. The operator's
    // next moves on the same picture then find it current and steer on without another recall.
    if (step && !internal && video->GetDistributor() != m_walk->virtualCamera)
        RecallPreset(step->GetPosition(), kFullSpeed, video, true);

    NoteRequest(video, internal);
    // After NoteRequest, which clears the flag. A go-to that follows a move therefore clears it
    // too, and the place it leads to is not saved as the virtual camera's aim.
    m_walk->operatorMoved |= !internal;
    OnMove(Limit({kind, x, y, z}), video);
    return true;
}

// Out of range values go to the nearest bound: a Center of x = 1200, y = -5 becomes 1000, 0, and a
// Continuous pan of -150 becomes -100.
TPTZMove CQVPTZBasic::Limit(const TPTZMove& move)
{
    const auto within = [](int32_t value, int32_t low, int32_t high) { return std::clamp(value, low, high); };
    switch (move.kind)
    {
    case PTZMoveKind::Center:
        return {move.kind, within(move.x, 0, kThousandths), within(move.y, 0, kThousandths),
                within(move.z, -kThousandths, kThousandths)};
    case PTZMoveKind::Relative:
        return {move.kind, within(move.x, -kThousandths, kThousandths), within(move.y, -kThousandths, kThousandths),
                within(move.z, -kThousandths, kThousandths)};
    case PTZMoveKind::Continuous:
        return {move.kind, within(move.x, -kFullSpeed, kFullSpeed), within(move.y, -kFullSpeed, kFullSpeed),
                within(move.z, -kFullSpeed, kFullSpeed)};
    }
    return move;
}

bool CQVPTZBasic::GotoPosition(CQVPTZPosition* preset, int speed, CQVVideoBasic* video, bool internal)
{
    return Goto(preset, speed, video, internal, {});
}

// True means that the request was handed to the driver, not that the camera obeyed; the reply is
// what tells that.
bool CQVPTZBasic::Goto(CQVPTZPosition* preset, int speed, CQVVideoBasic* video, bool internal, PTZReply reply)
{
    if (!preset)
        return false;
    const auto lock = Lock();
    NoteRequest(video, internal);
    OnGoto(*preset, LimitSpeed(speed), video, std::move(reply));
    return true;
}

bool CQVPTZBasic::ReadPosition(CQVPTZPosition* preset, CQVVideoBasic* video, bool internal)
{
    if (!preset)
        return false;
    auto lock = Lock();
    NoteRequest(video, internal);
    // The driver waits for the camera here, so the lock must be released first.
    lock.unlock();
    return OnReadPosition(*preset, video);
}

void CQVPTZBasic::RecallPreset(CQVPTZPosition* preset, int speed, CQVVideoBasic* video, bool internal)
{
    Recall(preset, speed, video, internal, {});
}

void CQVPTZBasic::Recall(CQVPTZPosition* preset, int speed, CQVVideoBasic* video, bool internal, PTZReply reply)
{
    const auto lock = Lock();
    // A preset with no stored position is refused before NoteRequest, so it neither moves the
    // camera nor holds up the tour.
    if (!preset || !preset->IsValid())
        return;
    Goto(preset, speed, video, internal, std::move(reply));
    // The outputs show which preset was recalled last: its own is raised and those of all the
    // others are lowered.
    for (const auto& each : m_presets)
        each->GetIO().SetRawValue(each.get() == preset);
}

void CQVPTZBasic::CallPreset(CQVPTZPosition* preset, PTZReply reply)
{
    const auto lock = Lock();
    // Compares the pointer with those in the list, without reading through it, so a preset deleted
    // in the meantime is ignored.
    if (!m_presets.Contains(preset))
        return;
    const auto usesPreset = [preset](const CQVPTZVideoPosition& step) { return step.GetPosition() == preset; };
    const CQVPTZVideoPosition* step = m_currentTour ? m_currentTour->FindIf(usesPreset) : nullptr;
    // Counts as an operator's request, so it holds up the tour. With virtual cameras, passing the
    // step's stream makes that stream show the picture meanwhile.
    Recall(preset, kFullSpeed, step ? step->GetVideo() : nullptr, false, std::move(reply));
}

bool CQVPTZBasic::Process()
{
    // A camera that is not being moved says nothing, which is no loss of connection.
    SetConnected(true);
    RestartTimeout();

    // The order matters: waiting frames go to the virtual camera they were taken for before the
    // walk changes it, an expired operator gives way before the mode runs, and what the mode
    // queues can be sent in the same pass.
    bool worked = ForwardFrames();
    ResumeAfterOperator();
    RunAutomaticMode();
    worked |= DriveCamera();
    GetPeriph()->MirrorVirtualCameras();
    return worked;
}

void CQVPTZBasic::RunAutomaticMode()
{
    const auto lock = Lock();
    // Looked up by GUID at this moment, so a tour deleted since the request gives null, not a
    // dangling pointer.
    if (const std::optional<CQVGUID> requested = m_walk->requestedTour)
        SetCurrentTour(m_tours.FindIf([&](const CQVPTZRondeVCam& tour) { return tour.GetGUID() == *requested; }));
    if (std::exchange(m_walk->goesToStartPreset, false))
        RecallPreset(m_presets.FindIf([](const CQVPTZPosition& preset) { return preset.IsDefault(); }), kFullSpeed, nullptr,
                     true);

    if (m_walk->operatorHasControl)
        GetThread().WakeWithin(m_walk->operatorTime.GetRemaining());
    else if (m_mode == PTZMode::Manual || !m_currentTour || m_currentTour->IsEmpty())
        RestartWalk();
    else if (m_mode == PTZMode::Views)
        AimViews();
    else
        WalkTour();
}

// Takes the camera back from an operator who has let go of it.
void CQVPTZBasic::ResumeAfterOperator()
{
    auto lock = Lock();
    if (!m_walk->operatorHasControl || !m_walk->operatorTime.IsExpired())
        return;
    m_walk->operatorHasControl = false;
    const CQVPTZVideoPosition* step = FindStepOf(m_walk->operatorVideo);
    // Control has been given back by now; the rest just saves the aim, which needs a move made on
    // a virtual camera's picture.
    if (!step || !m_walk->operatorMoved || !m_saveVCamPos || m_mode != PTZMode::VirtualCameras)
        return;
    // The step and its preset may be deleted while the camera is waited for without the lock, so
    // the GUID is kept and the preset looked up again. Reading into a local leaves the preset
    // untouched if the camera does not answer.
    const CQVGUID presetGUID = step->GetPositionGUID();
    lock.unlock();

    CQVPTZPosition aim;
    const bool known = OnReadPosition(aim, nullptr);
    lock.lock();
    if (CQVPTZPosition* preset = m_presets.FindByGUID(presetGUID); preset && known)
        preset->CopyCoordinates(aim);
}

void CQVPTZBasic::RestartWalk()
{
    m_walk->step = 0;
    m_walk->phase = Walk::Phase::BeforeStep;
    m_walk->presetReached.Clear();
    m_walk->aimedViews.clear();
    MaskStreams(false);
    ShowIn(nullptr);
}

// The tests follow one another, so a single call can end a view and begin the next step. With 2000
// ms of travel and 10000 ms of view, a step is shown from 2000 to 12000 ms, then the next begins.
void CQVPTZBasic::WalkTour()
{
    constexpr uint32_t kShortestPhaseMs = 10; // a tour whose times are all 0 must not spin

    Walk& walk = *m_walk;
    if (walk.phase == Walk::Phase::View && walk.phaseTime.IsExpired())
    {
        ++walk.step;
        walk.phase = Walk::Phase::BeforeStep;
    }
    // Wraps at the end, and copes with steps removed since the last call. RunAutomaticMode calls
    // this with a tour that is not empty, so the divisor is not 0.
    walk.step %= m_currentTour->GetSize();
    CQVPTZVideoPosition& step = *m_currentTour->GetAt(walk.step);
    if (walk.phase == Walk::Phase::BeforeStep)
        BeginStep(step);
    if (walk.phase == Walk::Phase::Travel && walk.phaseTime.IsExpired())
    {
        MaskStreams(false);
        ShowIn(step.GetVideo());
        walk.phase = Walk::Phase::View;
        walk.phaseTime.Start(std::max(step.GetTimeView(), kShortestPhaseMs));
    }
    GetThread().WakeWithin(walk.phaseTime.GetRemaining());
}

void CQVPTZBasic::BeginStep(CQVPTZVideoPosition& step)
{
    m_walk->phase = Walk::Phase::Travel;
    m_walk->phaseTime.Start(step.GetTimeGoto());
    // When two steps in a row use one preset, or the tour has a single step, the camera is already
    // there: it is not sent again and the picture is not interrupted.
    if (std::exchange(m_walk->presetReached, step.GetPositionGUID()) == step.GetPositionGUID())
        return;
    // Frames taken while the camera travels belong to no virtual camera.
    ShowIn(nullptr);
    MaskStreams(m_mode == PTZMode::GuardTour && m_currentTour->GetMaskMove() && step.GetTimeGoto() != 0);
    RecallPreset(step.GetPosition(), step.GetSpeed(), step.GetVideo(), true);
    // The insertion succeeds once per preset, so the warning is not repeated at each round of the
    // tour.
    if (const CQVPTZPosition* preset = step.GetPosition();
        preset && !preset->IsValid() && m_walk->presetsPassedOver.insert(preset->GetGUID()).second)
        QV_WARNING("ptz", "%s: the tour \"%s\" passes over the preset \"%s\", whose position has never been stored",
                   GetPeriph()->GetLabel().c_str(), m_currentTour->GetName().c_str(), preset->GetName().c_str());
}

// A camera that has restarted has forgotten its views, so each is aimed whenever its stream begins to deliver.
void CQVPTZBasic::AimViews()
{
    for (const auto& step : *m_currentTour)
    {
        CQVVideoBasic* video = step->GetVideo();
        if (!video || !video->IsConnected())
            m_walk->aimedViews.erase(step->GetVideoGUID());
        else if (m_walk->aimedViews.insert(step->GetVideoGUID()).second)
            GotoPosition(step->GetPosition(), kFullSpeed, video, true);
    }
}

void CQVPTZBasic::MaskStreams(bool masked)
{
    const CQVListVideoBasic& streams = *GetPeriph()->GetVideoList(0);
    const auto lock = streams.Lock();
    for (const auto& video : streams)
        video->SetMasked(masked);
}

void CQVPTZBasic::ShowIn(const CQVVideoBasic* video)
{
    const DistributorPtr target = video && m_mode == PTZMode::VirtualCameras ? video->GetDistributor() : nullptr;
    // A stream's new target must begin on a key frame, as the frames in between cannot be decoded
    // without the ones before them. Naming the same target again does not interrupt it.
    if (std::exchange(m_walk->virtualCamera, target) != target)
        m_walk->awaitsKeyFrame = true;
}

bool CQVPTZBasic::ForwardFrames()
{
    const auto lock = Lock();
    bool worked = false;
    // Frames are read even when they have no target, which moves the cursor past those taken in
    // travel; they would otherwise arrive late in the next virtual camera.
    for (CQVBubble frame; GetDistributor()->ReadNextSynchronized(frame, m_walk->cursor); worked = true)
    {
        const DistributorPtr& target = m_walk->virtualCamera;
        if (!target || (m_walk->awaitsKeyFrame && !frame.IsKeyFrame()))
            continue;
        m_walk->awaitsKeyFrame = false;
        frame.SetSourceGUID(target->GetStreamGUID());
        target->Add(frame);
    }
    return worked;
}
