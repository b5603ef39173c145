#include "Periphs/PTZ/QVPTZRondeVCam.h"

#include "Periphs/Videos/QVVideoBasic.h"

void CQVPTZVideoPosition::SetPosition(CQVPTZPosition* preset)
{
    m_position = preset;
    m_positionGUID = preset ? preset->GetGUID() : CQVGUID();
}

void CQVPTZVideoPosition::SetVideo(CQVVideoBasic* video)
{
    m_video = video;
    m_videoGUID = video ? video->GetGUID() : CQVGUID();
}

void CQVPTZVideoPosition::LoadTVX(CQVTVX& tree)
{
    tree.GetGUID("POSITION", m_positionGUID);
    tree.GetGUID("VIDEO", m_videoGUID);
    tree.GetInt("STAB", m_travelMs);
    tree.GetInt("STAY", m_viewMs);
    tree.GetInt("SPEED", m_speed);
}

void CQVPTZVideoPosition::SaveTVX(CQVTVX& tree) const
{
    tree.AddGUID("POSITION", m_positionGUID);
    tree.AddGUID("VIDEO", m_videoGUID);
    tree.AddInt("STAB", m_travelMs);
    tree.AddInt("STAY", m_viewMs);
    tree.AddInt("SPEED", m_speed);
}

void CQVPTZVideoPosition::SaveXML(CQVConfigFile& file) const
{
    file.AddGUID("position", m_positionGUID);
    file.AddGUID("video", m_videoGUID);
    file.AddUInt("time-goto", m_travelMs);
    file.AddUInt("time-view", m_viewMs);
    file.AddInt("speed", m_speed);
}

void CQVPTZVideoPosition::LoadXML(CQVConfigFile& file)
{
    file.GetGUID("position", m_positionGUID);
    file.GetGUID("video", m_videoGUID);
    file.GetUInt("time-goto", m_travelMs);
    file.GetUInt("time-view", m_viewMs);
    file.GetInt("speed", m_speed);
}

CQVPTZRondeVCam::CQVPTZRondeVCam()
{
    CQVObject::SetGUID(NewGUID());
}

void CQVPTZRondeVCam::SetName(std::string_view name)
{
    CQVObject::SetName(name);
    m_output.SetOwnerName(name);
}

void CQVPTZRondeVCam::LoadTVX(CQVTVX& tree)
{
    if (const auto branch = tree.ReadBranch("IO"))
        m_output.LoadTVX(tree);
    SetGUID(tree.GetGUIDOr("GUID", GetGUID()));
    SetName(tree.GetStringOr("NAME", GetName()));
    tree.GetInt("DEFAULT", m_default);
    tree.GetInt("MASK_MOVE", m_maskMove);
    DeleteAll();
    tree.ForEachBranch("STEP", [&] { Add(std::make_unique<CQVPTZVideoPosition>())->LoadTVX(tree); });
}

void CQVPTZRondeVCam::SaveTVX(CQVTVX& tree) const
{
    tree.AddGUID("GUID", GetGUID());
    tree.AddString("NAME", GetName());
    tree.AddInt("DEFAULT", m_default);
    tree.AddInt("MASK_MOVE", m_maskMove);
    SaveEachTVX(tree, "STEP", *this);
    const auto branch = tree.WriteBranch("IO");
    m_output.SaveTVX(tree);
}

void CQVPTZRondeVCam::SaveXML(CQVConfigFile& file) const
{
    file.AddGUID("identifier", GetGUID());
    file.AddString("name", GetName());
    file.AddInt("default", m_default);
    file.AddInt("mask-move", m_maskMove);
    SaveEachXML(file, "step", *this);
    const auto node = file.WriteNode("io");
    m_output.SaveXML(file);
}

void CQVPTZRondeVCam::LoadXML(CQVConfigFile& file)
{
    if (const auto node = file.ReadNode("io"))
        m_output.LoadXML(file);
    SetGUID(file.GetGUIDOr("identifier", GetGUID()));
    SetName(file.GetStringOr("name", GetName()));
    file.GetInt("default", m_default);
    file.GetInt("mask-move", m_maskMove);
    DeleteAll();
    file.ForEachNode("step", [&] { Add(std::make_unique<CQVPTZVideoPosition>())->LoadXML(file); });
}

CQVPTZRondeVCam* CQVListPTZRondeVCam::AddNew()
{
    auto tour = std::make_unique<CQVPTZRondeVCam>();
    tour->GetIO().SetTarget(&m_manager, tour.get());
    return Add(std::move(tour));
}
