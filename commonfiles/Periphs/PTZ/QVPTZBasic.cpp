// Presets, tours and their storage. What the camera is made to do is in QVPTZBasicWalk.cpp.
#include "Periphs/PTZ/QVPTZBasic.h"

#include "Periphs/PTZ/PTZWalk.h"
#include "Periphs/QVPeriphBasic.h"
#include "System/App/QVDico.h"

namespace
{

int32_t ChooseIndex(const CQVListPTZPosition& presets)
{
    std::set<int32_t> used;
    for (const auto& preset : presets)
    {
        if (preset->GetIndex() >= 0)
            used.insert(preset->GetIndex());
    }
    if (used.empty())
        return 0;
    return *used.begin() > 0 ? *used.begin() - 1 : *used.rbegin() + 1;
}

PTZMode ToMode(PTZMode stored)
{
    return stored >= PTZMode::Manual && stored <= PTZMode::Views ? stored : PTZMode::Manual;
}

} // namespace

CQVPTZBasic::CQVPTZBasic() : CQVFluxBasic(FluxKind::PTZ), m_walk(std::make_unique<Walk>())
{
    WakeOn(GetDistributor()->GetWakeSource());
}

CQVPTZBasic::~CQVPTZBasic() = default;

void CQVPTZBasic::SetDevice(CQVPeriphBasic* device)
{
    CQVFluxBasic::SetDevice(device);
    SetName("PTZ");
}

void CQVPTZBasic::SetMode(PTZMode mode)
{
    const auto lock = Lock();
    const PTZMode previous = m_mode.exchange(mode);
    if (previous == mode)
        return;
    SetCurrentTour(nullptr);
    m_tours.DeleteAll();
    if (previous == PTZMode::VirtualCameras || mode == PTZMode::VirtualCameras)
        KeepOnlyFirstStream();
    if (mode == PTZMode::Manual)
        return;
    CQVPTZRondeVCam* tour = m_tours.AddNew();
    tour->SetName(Translate("Nouvelle ronde"));
    tour->SetDefault(true);
    SetCurrentTour(tour);
}

// The first stream stays, with its recordings: it is the one that talks to the camera in every mode.
void CQVPTZBasic::KeepOnlyFirstStream()
{
    CQVListVideoBasic& streams = *GetPeriph()->GetVideoList(0);
    while (const CQVVideoBasic* video = streams.GetAt(1))
        streams.Erase(video);
    GetPeriph()->GetVideoList(1)->Clear();
}

void CQVPTZBasic::BindPreset(CQVPTZPosition& preset)
{
    preset.GetIO().SetTarget(this, &preset);
    preset.GetIO().SetOwnerGUID(GetPeriph()->GetGUID());
}

CQVPTZPosition* CQVPTZBasic::AddPosition(std::unique_ptr<CQVPTZPosition> preset)
{
    if (!preset)
        return nullptr;
    const auto lock = Lock();
    preset->SetIndex(ChooseIndex(m_presets));
    BindPreset(*preset);
    return m_presets.Add(std::move(preset));
}

void CQVPTZBasic::RenamePosition(CQVPTZPosition* preset, std::string_view name)
{
    if (!preset)
        return;
    auto lock = Lock();
    OnRename(*preset, name);
    lock.unlock();
    ReadPosition(preset, nullptr, true);
}

void CQVPTZBasic::OnRename(CQVPTZPosition& preset, std::string_view name)
{
    preset.SetName(name);
}

void CQVPTZBasic::RemovePosition(CQVPTZPosition* preset)
{
    const auto lock = Lock();
    for (const auto& tour : m_tours)
    {
        while (CQVPTZVideoPosition* step = tour->FindIf([preset](const auto& each) { return each.GetPosition() == preset; }))
            DeleteStep(*tour, *step);
    }
    m_presets.Delete(preset);
}

CQVPTZRondeVCam* CQVPTZBasic::GetCurrentTour() const
{
    const auto lock = Lock();
    return m_currentTour;
}

void CQVPTZBasic::SelectTour(CQVPTZRondeVCam* tour)
{
    const auto lock = Lock();
    if (tour && !m_tours.Contains(tour))
        return;
    if (!IsStarted())
    {
        SetCurrentTour(tour);
        return;
    }
    m_walk->requestedTour = tour ? tour->GetGUID() : CQVGUID();
    GetThread().Wake();
}

void CQVPTZBasic::SetCurrentTour(CQVPTZRondeVCam* tour)
{
    m_currentTour = tour;
    m_walk->requestedTour.reset();
    for (const auto& each : m_tours)
        each->GetIO().SetRawValue(each.get() == tour);
    RestartWalk();
}

CQVPTZRondeVCam* CQVPTZBasic::FindDefaultTour() const
{
    return m_tours.FindIf([](const CQVPTZRondeVCam& tour) { return tour.GetDefault(); });
}

void CQVPTZBasic::RemoveTour(CQVPTZRondeVCam* tour)
{
    const auto lock = Lock();
    const auto removed = m_tours.Remove(tour);
    if (!removed)
        return;
    while (CQVPTZVideoPosition* step = tour->GetAt(0))
        DeleteStep(*tour, *step);
    // Neither the current nor the requested tour may name the deleted one.
    const bool requested = m_walk->requestedTour && *m_walk->requestedTour == tour->GetGUID();
    if (tour == m_currentTour || requested)
    {
        CQVPTZRondeVCam* standard = FindDefaultTour();
        SetCurrentTour(standard ? standard : m_tours.GetAt(0));
    }
}

CQVPTZVideoPosition* CQVPTZBasic::AddStep(CQVPTZPosition* preset)
{
    const auto lock = Lock();
    if (!m_currentTour || !preset)
        return nullptr;
    auto step = std::make_unique<CQVPTZVideoPosition>();
    step->SetPosition(preset);
    if (m_mode == PTZMode::VirtualCameras)
        step->SetVideo(CreateVirtualCamera(*preset));
    return m_currentTour->Add(std::move(step));
}

CQVVideoBasic* CQVPTZBasic::CreateVirtualCamera(const CQVPTZPosition& preset)
{
    CQVPeriphBasic& device = *GetPeriph();
    CQVVideoBasic* video = device.CreateVideo(device.GetVideoSettings(0).codec, 0);
    if (!video)
        return nullptr;
    video->SetSettings(1, device.GetVideoSettings(0), nullptr);
    if (const CQVPTZVideoPosition* first = m_currentTour->GetAt(0); first && first->GetVideo())
        video->CopyFrom(*first->GetVideo(), false);
    video->SetName("VCAM - " + preset.GetName());
    return video;
}

void CQVPTZBasic::RemoveStep(CQVPTZVideoPosition* step)
{
    const auto lock = Lock();
    if (m_currentTour && m_currentTour->Contains(step))
        DeleteStep(*m_currentTour, *step);
}

void CQVPTZBasic::DeleteStep(CQVPTZRondeVCam& tour, CQVPTZVideoPosition& step)
{
    if (m_mode == PTZMode::VirtualCameras)
        GetPeriph()->GetVideoList(0)->Erase(step.GetVideo());
    tour.Delete(&step);
    RestartWalk();
}

void CQVPTZBasic::SwapSteps(CQVPTZVideoPosition* first, CQVPTZVideoPosition* second)
{
    const auto lock = Lock();
    if (!m_currentTour)
        return;
    m_currentTour->Swap(m_currentTour->FindNode(first), m_currentTour->FindNode(second));
    RestartWalk();
}

void CQVPTZBasic::CheckTours()
{
    const auto lock = Lock();
    for (const auto& tour : m_tours)
    {
        tour->DeleteIf([this](CQVPTZVideoPosition& step) {
            const bool hadVideo = !step.GetVideoGUID().IsNull();
            step.SetPosition(m_presets.FindByGUID(step.GetPositionGUID()));
            step.SetVideo(GetPeriph()->GetVideoList(0)->FindByGUID(step.GetVideoGUID()));
            return !step.GetPosition() || (hadVideo && !step.GetVideo());
        });
    }
}

void CQVPTZBasic::ReplaceVideo(const CQVVideoBasic* old, CQVVideoBasic* video)
{
    const auto lock = Lock();
    for (const auto& tour : m_tours)
    {
        for (const auto& step : *tour)
        {
            if (step->GetVideo() == old)
                step->SetVideo(video);
        }
    }
}

void CQVPTZBasic::FinishLoading()
{
    for (const auto& preset : m_presets)
        BindPreset(*preset);
    CheckTours();
    CQVPTZRondeVCam* tour = FindDefaultTour();
    SetCurrentTour(tour ? tour : m_tours.GetAt(0));
}

void CQVPTZBasic::Exchange(SettingsArchive& archive)
{
    const auto lock = Lock();
    CQVFluxBasic::Exchange(archive);
    PTZMode mode = m_mode;
    archive.Value({"MODE", "mode"}, mode);
    archive.Value({"TIMEOUT_REQUEST", "timeout-request"}, m_timeoutRequestMs);
    archive.Value({"SAVE_VCAM_POS", "save-vcam-pos"}, m_saveVCamPos);
    archive.Value({"START_MODE", "start-mode"}, m_startAtDefault);
    if (archive.IsLoading())
    {
        m_mode = ToMode(mode);
        m_tours.DeleteAll();
        m_presets.DeleteAll();
    }
    archive.Each({"POSITION", "position"}, m_presets, [&] { return m_presets.Add(std::make_unique<CQVPTZPosition>()); });
    archive.Each({"RONDE", "tour"}, m_tours, [&] { return m_tours.AddNew(); });
    if (archive.IsLoading())
        FinishLoading();
}
