// One alarm, or its end, as reported to a receiving centre. A value without a lock: a gate keeps one as its template, and the
// link queues copies. No thread of its own; a copy belongs to whichever thread holds it.
#pragma once

#include "System/Buffer/QVBuffer.h"
#include "System/Config/SettingsArchive.h"
#include "System/QVObject.h"

class CQVAlarmEvent : public CQVObject, public SettingsForms<CQVAlarmEvent>
{
public:
    std::string_view GetClassName() const override { return "CQVAlarmEvent"; }

    void SetZone(std::string_view zone) { m_zone = zone; }
    const std::string& GetZone() const { return m_zone; }
    void SetSetCode(std::string_view code) { m_setCode = code; }
    const std::string& GetSetCode() const { return m_setCode; }
    void SetResetCode(std::string_view code) { m_resetCode = code; }
    const std::string& GetResetCode() const { return m_resetCode; }

    // True for an alarm, false for its end. It is this call that picks the code to send.
    void SetState(bool set);
    bool GetState() const { return m_state; }
    const std::string& GetCode() const { return m_code; }
    std::string GetAlertName() const { return m_code + " " + m_zone; } // as the journal names an event that was not sent

    void SetImage(ByteSpan jpeg) { m_image.SetData(jpeg); }
    const CQVBuffer& GetImage() const { return m_image; }

    void CopyFrom(const CQVAlarmEvent& other) { *this = other; }

    // The zone and the two codes, at the cursor.
    void Exchange(SettingsArchive& archive);

private:
    std::string m_zone;
    std::string m_setCode;
    std::string m_resetCode;
    bool m_state = false;
    std::string m_code;
    CQVBuffer m_image;
};
