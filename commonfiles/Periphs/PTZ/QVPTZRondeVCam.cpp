/*
 * Keeps tours and their steps consistent while they are created, edited and stored. A step pairs
 * each pointer with a GUID, which is what a save writes, and its setters change both together. A
 * tour exchanges its two flags, then its steps, then its output point.
 */
#include "Periphs/PTZ/QVPTZRondeVCam.h"

#include "Periphs/Videos/QVVideoBasic.h"

void CQVPTZVideoPosition::SetPosition(CQVPTZPosition* preset)
{
    m_position = preset;
    // Null is accepted and resets the GUID too, so that a later save does not name a preset that
    // was taken away.
    m_positionGUID = preset ? preset->GetGUID() : CQVGUID();
}

void CQVPTZVideoPosition::SetVideo(CQVVideoBasic* video)
{
    m_video = video;
    m_videoGUID = video ? video->GetGUID() : CQVGUID();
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

CQVPTZRondeVCam* CQVListPTZRondeVCam::AddNew()
{
    auto tour = std::make_unique<CQVPTZRondeVCam>();
    // Bound before the move below, which leaves `tour` empty.
    tour->GetIO().SetTarget(&m_manager, tour.get());
    return Add(std::move(tour));
}

// A load gives the two GUIDs only: the manager finds what they name.
void CQVPTZVideoPosition::Exchange(SettingsArchive& archive)
{
    archive.Value({"POSITION", "position"}, m_positionGUID);
    archive.Value({"VIDEO", "video"}, m_videoGUID);
    archive.Value({"STAB", "time-goto"}, m_travelMs);
    archive.Value({"STAY", "time-view"}, m_viewMs);
    archive.Value({"SPEED", "speed"}, m_speed);
}

void CQVPTZRondeVCam::Exchange(SettingsArchive& archive)
{
    archive.Identity(*this, SettingsArchive::Scrambling::None, [&] {
        archive.Value({"DEFAULT", "default"}, m_default);
        archive.Value({"MASK_MOVE", "mask-move"}, m_maskMove);
        // Without this, a second load would append its steps to the old ones.
        if (archive.IsLoading())
            DeleteAll();
        archive.Each({"STEP", "step"}, *this, [&] { return Add(std::make_unique<CQVPTZVideoPosition>()); });
        archive.Section({"IO", "io"}, [&] { archive.Object(m_output); });
    });
}
