// A guard tour, or the set of a camera's virtual cameras: an ordered list of steps, each at a preset.
// The PTZ manager owns them; its lock guards their lists while it runs.
// Any thread may ask for a tour; the manager's thread walks it (QVPTZBasic.h).
#pragma once

#include "Periphs/PTZ/QVPTZPosition.h"

class CQVVideoBasic;

// One step. It owns neither its preset nor its stream, which is null in a guard tour.
class CQVPTZVideoPosition : public CQVObject, public SettingsForms<CQVPTZVideoPosition>
{
public:
    std::string_view GetClassName() const override { return "CQVPTZVideoPosition"; }

    CQVPTZPosition* GetPosition() const { return m_position; }
    CQVGUID GetPositionGUID() const { return m_positionGUID; }
    void SetPosition(CQVPTZPosition* preset);
    CQVVideoBasic* GetVideo() const { return m_video; }
    CQVGUID GetVideoGUID() const { return m_videoGUID; }
    void SetVideo(CQVVideoBasic* video);

    uint32_t GetTimeGoto() const { return m_travelMs; }
    void SetTimeGoto(uint32_t milliseconds) { m_travelMs = milliseconds; }
    uint32_t GetTimeView() const { return m_viewMs; }
    void SetTimeView(uint32_t milliseconds) { m_viewMs = milliseconds; }
    int32_t GetSpeed() const { return m_speed; }
    void SetSpeed(int32_t percent) { m_speed = percent; }

    // A load gives the two GUIDs only: the manager finds what they name.
    void Exchange(SettingsArchive& archive);

private:
    CQVPTZPosition* m_position = nullptr;
    CQVGUID m_positionGUID;
    CQVVideoBasic* m_video = nullptr;
    CQVGUID m_videoGUID;
    std::atomic<uint32_t> m_travelMs{1000};
    std::atomic<uint32_t> m_viewMs{1000};
    std::atomic<int32_t> m_speed{100};
};

class CQVPTZRondeVCam : public CQVObject, public CQVList<CQVPTZVideoPosition>, public SettingsForms<CQVPTZRondeVCam>
{
public:
    CQVPTZRondeVCam();

    std::string_view GetClassName() const override { return "CQVPTZRondeVCam"; }
    void SetName(std::string_view name) override; // the output point's owner name follows

    bool GetDefault() const { return m_default; }
    void SetDefault(bool isDefault) { m_default = isDefault; }
    bool GetMaskMove() const { return m_maskMove; } // no images while the camera travels
    void SetMaskMove(bool mask) { m_maskMove = mask; }
    CQVIORonde& GetIO() { return m_output; }

    void Exchange(SettingsArchive& archive);

private:
    std::atomic<bool> m_default{false};
    std::atomic<bool> m_maskMove{false};
    CQVIORonde m_output;
};

class CQVListPTZRondeVCam : public CQVList<CQVPTZRondeVCam>
{
public:
    explicit CQVListPTZRondeVCam(PTZControl& manager) : m_manager(manager) {}

    CQVPTZRondeVCam* AddNew(); // with its output point bound to the manager

private:
    PTZControl& m_manager;
};
