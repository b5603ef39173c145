// The gates that tell somebody: by mail and SMS, by an FTP upload, or through an alarm receiving centre. Each hands its work to a
// sender's own thread, and stays silent when what it names no longer exists. QVPorteBasic.h has the threads and locks.
#pragma once

#include "Alarm/QVAlarmEvent.h"
#include "Alarm/QVFTPAlert.h"
#include "Automaton/Gates/AlertMessage.h"
#include "Automaton/Gates/QVPorteTEMPOCALENDRIER.h"

class CQVAlarm;

// The mail shows the camera at the start of the event, half way through the trigger time, and at the alert.
class CQVPorteMAILALERT : public CQVPorteTEMPOCALENDRIER, public AlertMessage
{
public:
    CQVPorteMAILALERT();

    CQVGUID GetVideo() const { return m_video; }
    void SetVideo(CQVGUID camera) { m_video = camera; }

    void Reset() override;
    void Compute(uint32_t tick) override;
    void ResolveTargets(const TAlertTargets& targets) override { ResolveContacts(targets.contacts); }
    void MoveReference(CQVGUID from, CQVGUID to) override;

private:
    void TakeEarlySnapshots(uint32_t tick);
    void SendAlert() const;
    void Exchange(SettingsArchive& archive) override;

    CQVGUID m_video;
    std::optional<uint32_t> m_riseTick; // while the input is true
    bool m_wantsMiddle = false;
    std::optional<TLiveImage> m_startImage;
    std::optional<TLiveImage> m_middleImage;
    OutputEdge m_edge;
};

// Its settings reach the destination at the next reset.
class CQVPorteFTPALERT : public CQVPorteTEMPOCALENDRIER
{
public:
    CQVPorteFTPALERT();

    CQVGUID GetVideo() const { return m_capture.camera; }
    void SetVideo(CQVGUID camera) { m_capture.camera = camera; }
    CQVGUID GetFTP() const { return m_destinationGUID; }
    void SetFTP(CQVGUID destination) { m_destinationGUID = destination; }
    CQVFTPAlert::TCapture& GetCapture() { return m_capture; }
    const CQVFTPAlert::TCapture& GetCapture() const { return m_capture; }

    void Reset() override;
    void Compute(uint32_t tick) override;
    void ResolveTargets(const TAlertTargets& targets) override;
    void MoveReference(CQVGUID from, CQVGUID to) override;

private:
    void Exchange(SettingsArchive& archive) override;

    CQVFTPAlert::TCapture m_capture{.preMs = 1000, .postMs = 1000, .fps = 2, .makeVideo = true};
    CQVGUID m_destinationGUID;
    CQVFTPAlert* m_destination = nullptr;
    OutputEdge m_edge;
};

// Reports the start of an alert with the event's set code, and its end with the reset code.
class CQVPorteTELEALERT : public CQVPorteBasic
{
public:
    static constexpr int kInput = 0;
    static constexpr int kCalendar = 1;

    CQVPorteTELEALERT();

    CQVAlarmEvent& GetAlarmEvent() { return m_event; }
    const CQVAlarmEvent& GetAlarmEvent() const { return m_event; }
    uint32_t GetTime() const { return m_timing.GetTime(); }
    void SetTime(uint32_t milliseconds);
    uint32_t GetTimeInterAlert() const { return m_timing.GetTimeInterAlert(); }
    void SetTimeInterAlert(uint32_t milliseconds) { m_timing.SetTimeInterAlert(milliseconds); }
    CQVGUID GetVideo() const { return m_video; }
    void SetVideo(CQVGUID camera) { m_video = camera; }
    CQVGUID GetAlarm() const { return m_linkGUID; }
    void SetAlarm(CQVGUID link) { m_linkGUID = link; }

    void Reset() override;
    void Compute(uint32_t tick) override;
    void ResolveTargets(const TAlertTargets& targets) override;
    void MoveReference(CQVGUID from, CQVGUID to) override;

private:
    void WireSubGates() final;
    void Exchange(SettingsArchive& archive) override;

    CQVPorteDELAI m_held;
    CQVPorteET m_heldInCalendar;
    CQVPorteTEMPOCALENDRIER m_timing;
    CQVPorteFRONTD m_released;
    CQVPorteRS m_alert;
    CQVPorteOUI m_lateRelease; // so that the end of a short event cannot overtake its start

    CQVGUID m_video;
    CQVGUID m_linkGUID;
    CQVAlarm* m_link = nullptr;
    CQVAlarmEvent m_event;
    OutputEdge m_edge;
};
