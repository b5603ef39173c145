// The registry of what clients may address, and the upkeep of the rights on it.
#include "App/AppModules.h"
#include "App/QVMyApp.h"
#include "System/Buffer/ByteIO.h"

#include <unordered_set>

namespace
{

RT_COLLECTOR Describe(CollectorKind kind, CQVObject& object, CQVGUID parent)
{
    return {.kind = kind, .guid = object.GetGUID(), .parentGUID = parent, .name = object.GetName(), .object = &object};
}

RT_COLLECTOR DescribeCamera(CQVVideoBasic& video, RT_VIDEO_COLLECTOR_ACCESS* access)
{
    RT_COLLECTOR record = Describe(CollectorKind::Video, video, video.GetPeriph()->GetGUID());
    record.object = access;
    if (const CQVPeriphDescriptor& model = video.GetPeriph()->GetDescriptor(); model.HasPTZ())
        ByteWriter(record.parameters).U32(0).U32(model.ptz.center).U32(model.ptz.relative).U32(model.ptz.continuous);
    return record;
}

RT_COLLECTOR DescribePoint(CQVIOBasic& point)
{
    const auto* virtualInput = dynamic_cast<const CQVInputVirtual*>(&point);
    RT_COLLECTOR record =
        Describe(virtualInput ? CollectorKind::VirtualInput : CollectorKind::Point, point, point.GetOwnerGUID());
    record.name = point.GetFullName();
    ByteWriter parameters(record.parameters);
    parameters.U32(point.IsLogic());
    if (const auto* logic = dynamic_cast<const CQVIOLogic*>(&point))
        parameters.U32(logic->IsNormallyOpen());
    if (virtualInput)
        parameters.U32(virtualInput->IsBistable());
    return record;
}

void DescribePresetsAndTours(const CQVVideoBasic& video, std::vector<RT_COLLECTOR>& records)
{
    CQVPTZBasic* ptz = video.GetPeriph()->GetPTZ();
    if (!ptz || ptz->GetMode() == PTZMode::VirtualCameras)
        return;
    for (const auto& preset : ptz->GetPositionList())
        records.push_back(Describe(CollectorKind::Preset, *preset, video.GetGUID()));
    for (const auto& tour : ptz->GetTourList())
        records.push_back(Describe(CollectorKind::Tour, *tour, video.GetGUID()));
}

void DeriveRights(CQVUserRights& user, const RT_COLLECTOR& record)
{
    switch (record.kind)
    {
    case CollectorKind::MotionDetection:
    case CollectorKind::SoundDetection:
    case CollectorKind::EventAnalytics:
        if (const std::optional<TRights> ofStream = user.FindRights(record.parentGUID))
            user.SetRights(record.guid, *ofStream);
        else
            user.RemoveRights(record.guid);
        break;
    default: break;
    }
}

} // namespace

void CQVMyApp::RebuildCollectors()
{
    TAppModules& modules = *m_modules;
    std::vector<RT_COLLECTOR> records;
    for (CQVVideoBasic* video : m_videos)
        records.push_back(DescribeCamera(*video, modules.videoManager.GetCollectorAccess(video->GetGUID())));
    for (CQVAudioBasic* audio : m_audioInputs)
        records.push_back(Describe(CollectorKind::AudioIn, *audio, audio->GetPeriph()->GetGUID()));
    for (CQVAudioSpeakerBasic* speaker : m_audioOutputs)
        records.push_back(Describe(CollectorKind::AudioOut, *speaker, speaker->GetPeriph()->GetGUID()));
    for (CQVIOBasic* point : modules.allPoints)
        records.push_back(DescribePoint(*point));
    for (const auto& filter : modules.analyses)
    {
        if (filter->GetType() == AnalyseType::Motion)
            records.push_back(Describe(CollectorKind::MotionDetection, *filter, filter->GetStreamGUID()));
        else if (filter->GetType() == AnalyseType::Sound)
            records.push_back(Describe(CollectorKind::SoundDetection, *filter, filter->GetStreamGUID()));
    }
    for (const auto& till : modules.tills)
        records.push_back(Describe(CollectorKind::Till, *till, {}));
    for (const CQVVideoBasic* video : m_videos)
        DescribePresetsAndTours(*video, records);

    modules.exports.RemoveAllCollectors();
    modules.realTimeServer.ClearCollectors();
    modules.mobileServer.ClearCollectors();
    modules.visionServer.ClearCollectors();
    modules.rtspSource->ClearCollectors();
    modules.webServer.ClearCollectors();
    for (const RT_COLLECTOR& record : records)
    {
        modules.exports.AddCollector(record);
        modules.realTimeServer.AddCollector(record);
        modules.mobileServer.AddCollector(record);
        modules.visionServer.AddCollector(record);
        modules.rtspSource->AddCollector(record);
        modules.webServer.AddCollector(record);
    }
    modules.collectors = std::move(records);
}

// Afterwards an account has rights only on what exists, and on a detection exactly those that it has on its stream.
void CQVMyApp::CheckUserRights()
{
    const std::vector<RT_COLLECTOR> records = GetCollectorList();
    std::unordered_set<CQVGUID> objects;
    for (const RT_COLLECTOR& record : records)
        objects.insert(record.guid);
    for (const CQVIOBasic* constant : GetConstantPoints())
        objects.erase(constant->GetGUID());

    for (const auto& user : GetUserRightsList())
    {
        user->Compact();
        for (const CQVUserRights::CQVRights& entry : user->GetEntries())
        {
            if (!objects.contains(entry.object))
                user->RemoveRights(entry.object);
        }
        for (const RT_COLLECTOR& record : records)
            DeriveRights(*user, record);
        for (const CQVVideoBasic* video : m_videos)
        {
            if (!video->GetPeriph()->GetPTZ() && user->FindRights(video->GetGUID()))
                user->SetRight(video->GetGUID(), Right::PtzWrite, false);
        }
    }
}
