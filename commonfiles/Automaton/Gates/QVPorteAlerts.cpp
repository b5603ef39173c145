/*
 * Watches the output of a timing circuit and tells somebody when it changes. In each Compute the
 * sub-gates run first, then an OutputEdge turns the lasting output into single events. The mail
 * gate collects camera images on the way to its alert, the FTP gate hands its capture settings
 * over at Reset and later only triggers, and the monitoring gate reports both the start and the
 * end. ResolveTargets has to run before the FTP and monitoring gates can reach their targets, and
 * before the mail gate has receivers.
 */
#include "Automaton/Gates/QVPorteAlerts.h"

#include "Alarm/QVAlarm.h"
#include "Bubble/IO/QVInputs.h"
#include "System/App/QVDico.h"

namespace
{

constexpr SettingsArchive::TKey kVideoKey{"VIDEO", "video-identifier"};

void Follow(CQVGUID& reference, CQVGUID from, CQVGUID to)
{
    if (reference == from)
        reference = to;
}

} // namespace

CQVPorteMAILALERT::CQVPorteMAILALERT() : CQVPorteTEMPOCALENDRIER({"CQVPorteMAILALERT", "MAILALERT", "Alerte email/sms"})
{
    GetOutput(0)->SetName(Translate("email"));
}

void CQVPorteMAILALERT::Reset()
{
    CQVPorteTEMPOCALENDRIER::Reset();
    // With the start forgotten, an input that is true after the reset counts as a new event and
    // takes a new start image.
    m_riseTick.reset();
    m_edge.Reset();
}

void CQVPorteMAILALERT::Compute(uint32_t tick)
{
    ComputeSubGates(tick);
    // An undefined input leaves the event and its images as they are, while a false one ends the
    // event. The images are taken before the edge is tested, so they are there if the alert comes
    // in this same cycle.
    if (In(kInput).defined && GetTime() != 0)
        TakeEarlySnapshots(tick);
    if (m_edge.Follow(ReadOutput(0)) == true)
        SendAlert();
}

void CQVPorteMAILALERT::TakeEarlySnapshots(uint32_t tick)
{
    if (!In(kInput).IsTrue())
        return m_riseTick.reset();
    if (!m_riseTick)
    {
        m_riseTick = tick;
        m_wantsMiddle = true;
        m_startImage = RequestLiveImage(m_video);
    }
    // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFF00 to
    // 0x00000100 is 512. With a time of 10000, the middle image is taken in the first cycle at
    // least 5000 after the start.
    if (m_wantsMiddle && tick - *m_riseTick >= GetTime() / 2)
    {
        m_wantsMiddle = false;
        m_middleImage = RequestLiveImage(m_video);
    }
}

void CQVPorteMAILALERT::SendAlert() const
{
    std::vector<TLiveImage> images;
    const auto attach = [&](const std::optional<TLiveImage>& image) {
        if (image)
            images.push_back(*image);
    };
    // With no trigger time no early images are taken, so the mail has just the present one.
    // Otherwise it has up to three, oldest first, and an image that could not be had is left out.
    if (GetTime() != 0)
    {
        attach(m_startImage);
        attach(m_middleImage);
    }
    attach(RequestLiveImage(m_video));
    QueueMessages(images);
}

void CQVPorteMAILALERT::MoveReference(CQVGUID from, CQVGUID to)
{
    // Nothing says whether the GUID is a camera's or a contact's, so both are tried.
    Follow(m_video, from, to);
    MoveContact(from, to);
}

void CQVPorteMAILALERT::Exchange(SettingsArchive& archive)
{
    CQVPorteTEMPOCALENDRIER::Exchange(archive);
    // The camera comes before the message in the XML form and after it in the tree, so exactly one
    // of the two calls runs.
    if (archive.IsXml())
        archive.Value(kVideoKey, m_video);
    ExchangeMessage(archive);
    if (!archive.IsXml())
        archive.Value(kVideoKey, m_video);
}

CQVPorteFTPALERT::CQVPorteFTPALERT() : CQVPorteTEMPOCALENDRIER({"CQVPorteFTPALERT", "FTPALERT", "Alerte ftp"})
{
    GetOutput(0)->SetName(Translate("ftp"));
}

void CQVPorteFTPALERT::Reset()
{
    CQVPorteTEMPOCALENDRIER::Reset();
    m_edge.Reset();
    // The gate's own GUID names the alert, and TriggerAlert uses the same one. The destination
    // must be resolved by now, or the settings are not handed over.
    if (m_destination)
        m_destination->StartAlert(GetGUID(), m_capture);
}

void CQVPorteFTPALERT::Compute(uint32_t tick)
{
    ComputeSubGates(tick);
    // Follow comes first in the condition so that the edge is tracked even without a destination.
    if (m_edge.Follow(ReadOutput(0)) == true && m_destination)
        m_destination->TriggerAlert(GetGUID());
}

void CQVPorteFTPALERT::ResolveTargets(const TAlertTargets& targets)
{
    m_destination = targets.ftpAlerts.FindByGUID(m_destinationGUID);
}

void CQVPorteFTPALERT::MoveReference(CQVGUID from, CQVGUID to)
{
    Follow(m_capture.camera, from, to);
}

void CQVPorteFTPALERT::Exchange(SettingsArchive& archive)
{
    CQVPorteTEMPOCALENDRIER::Exchange(archive);
    archive.Value(kVideoKey, m_capture.camera);
    archive.Value({"FTP", "ftp-identifier"}, m_destinationGUID);
    archive.Value({"PRE_BUFFER", "pre-buffer"}, m_capture.preMs);
    archive.Value({"POST_BUFFER", "post-buffer"}, m_capture.postMs);
    archive.Value({"FPS", "frequency"}, m_capture.fps);
    archive.Value({"MAKE_VIDEO", "make-video"}, m_capture.makeVideo);
    archive.Value({"SUBFOLDER", "sub-folder"}, m_capture.folderPattern);
    archive.Value({"FILENAME", "filename"}, m_capture.filePattern);
}

CQVPorteTELEALERT::CQVPorteTELEALERT() : CQVPorteBasic({"CQVPorteTELEALERT", "TELEALERT", "Alerte télésurveilleur"})
{
    AddInput("Input");
    AddInput("Calendar");
    AddOutput("Output");
    // The latch m_alert keeps the alert on, so m_timing needs no holding time of its own.
    m_timing.SetTimeMaintient(0);
    SetSubGates({&m_held, &m_heldInCalendar, &m_timing, &m_released, &m_alert, &m_lateRelease});
    WireSubGates();
}

void CQVPorteTELEALERT::SetTime(uint32_t milliseconds)
{
    // Both delays need the same time: m_timing starts the alert, and m_held decides whether the
    // input lasted long enough for its end to count.
    m_held.SetTime(milliseconds);
    m_timing.SetTime(milliseconds);
}

void CQVPorteTELEALERT::WireSubGates()
{
    // An unlinked calendar reads 1, so the gate then works at all times.
    LinkUnlinkedInputs(CQVIO1::Instance(), kCalendar, kCalendar);
    m_timing.SetInputLink(CQVPorteTEMPOCALENDRIER::kInput, GetInput(kInput));
    m_timing.SetInputLink(CQVPorteTEMPOCALENDRIER::kCalendar, GetInput(kCalendar));
    Connect(m_timing, m_alert, CQVPorteRS::kSet);

    // This second path finds the end: once the input has been held for the set time, its fall or
    // that of the calendar resets the latch.
    m_held.SetInputLink(0, GetInput(kInput));
    Connect(m_held, m_heldInCalendar, 0);
    m_heldInCalendar.SetInputLink(1, GetInput(kCalendar));
    Connect(m_heldInCalendar, m_released);
    Connect(m_released, m_lateRelease);
    Connect(m_lateRelease, m_alert, CQVPorteRS::kReset);
    LinkOutput(0, m_alert);
}

void CQVPorteTELEALERT::Reset()
{
    CQVPorteBasic::Reset();
    m_edge.Reset();
}

void CQVPorteTELEALERT::Compute(uint32_t tick)
{
    ComputeSubGates(tick);
    // Follow runs before the link is tested, so a change that happens without a link is used up
    // and not sent later.
    const std::optional<bool> isOn = m_edge.Follow(ReadOutput(0));
    if (!isOn || !m_link)
        return;
    m_event.SetState(*isOn);
    // Without a live image the event gets an empty one, which also replaces the image of the event
    // before.
    m_event.SetImage(RequestLiveImage(m_video).value_or(TLiveImage{}).jpeg);
    m_link->SendEvent(m_event);
}

void CQVPorteTELEALERT::ResolveTargets(const TAlertTargets& targets)
{
    m_link = targets.alarms.FindByGUID(m_linkGUID);
}

void CQVPorteTELEALERT::MoveReference(CQVGUID from, CQVGUID to)
{
    Follow(m_video, from, to);
}

void CQVPorteTELEALERT::Exchange(SettingsArchive& archive)
{
    CQVPorteBasic::Exchange(archive);
    // The times live inside the sub-gates, so they travel through locals. These start with the
    // present values, which a missing key leaves alone, and SetTime gives the loaded time to both
    // delays.
    uint32_t time = GetTime();
    uint32_t timeInterAlert = GetTimeInterAlert();
    archive.Value({"TIME", "time"}, time);
    archive.Value({"TIME_INTER_ALERT", "time-between-alert"}, timeInterAlert);
    SetTime(time);
    SetTimeInterAlert(timeInterAlert);
    archive.Value(kVideoKey, m_video);
    archive.Value({"ALARM", "monitoring-identifier"}, m_linkGUID);
    archive.Object(m_event);
}
