// A PTZ preset, and the list of a camera's presets. The PTZ manager owns them; its lock guards them while it runs.
// Any thread may read a preset's place while another sets it: those fields are atomic, and its text has a lock of its own,
// which is a leaf.
#pragma once

#include "Bubble/IO/QVOutputs.h"
#include "System/Containers/QVList.h"

class CQVPTZPosition : public CQVObject, public SettingsForms<CQVPTZPosition>
{
public:
    static constexpr int32_t kNoIndex = -1;

    CQVPTZPosition();

    std::string_view GetClassName() const override { return "CQVPTZPosition"; }
    void SetName(std::string_view name) override; // the output point's owner name follows

    // In the camera's own units. A valid preset whose three values are 0 is kept in the camera.
    bool IsValid() const { return m_valid; }
    void SetValid(bool valid) { m_valid = valid; }
    float GetPan() const { return m_pan; }
    float GetTilt() const { return m_tilt; }
    float GetZoom() const { return m_zoom; }
    void SetPan(float pan) { m_pan = pan; }
    void SetTilt(float tilt) { m_tilt = tilt; }
    void SetZoom(float zoom) { m_zoom = zoom; }
    std::string GetCoordinatesText() const;
    void CopyCoordinates(const CQVPTZPosition& other); // and whether they are valid

    // The camera's own token for the preset. Any thread.
    std::string GetID() const;
    void SetID(std::string_view id);

    int32_t GetIndex() const { return m_index; }
    void SetIndex(int32_t index) { m_index = index; }
    bool IsDefault() const { return m_default; } // the start position
    CQVIOPreposition& GetIO() { return m_output; }

    void Exchange(SettingsArchive& archive);

private:
    friend class CQVListPTZPosition;

    std::atomic<bool> m_valid{false};
    std::atomic<bool> m_default{false};
    std::atomic<float> m_pan{0};
    std::atomic<float> m_tilt{0};
    std::atomic<float> m_zoom{0};
    int32_t m_index = kNoIndex;
    mutable std::mutex m_idMutex;
    std::string m_id;
    CQVIOPreposition m_output;
};

class CQVListPTZPosition : public CQVList<CQVPTZPosition>
{
public:
    CQVPTZPosition* FindByGUID(CQVGUID guid) const;
    void SetDefault(const CQVPTZPosition* preset, bool isDefault); // at most one is
};
