#include "Periphs/Videos/QVVideoFTPCamera.h"

#include "Periphs/QVPeriphBasic.h"
#include "System/Log.h"

namespace
{

constexpr uint32_t kPicturePauseMs = 10; // lets the readers keep up with a burst
constexpr uint32_t kLocalIdleMs = 10;
constexpr uint32_t kRemoteIdleMs = 100; // every listing takes a TCP connection, whose port stays taken for a minute

} // namespace

bool CQVVideoFTPCamera::Connect()
{
    m_storage = m_camera.remote ? PictureStorage::MakeRemote(m_ftp) : PictureStorage::MakeLocal();
    m_periodic.emplace(*m_storage, m_camera.periodicFolder);
    m_events.emplace(*m_storage, m_camera.eventFolder);
    GetThread().SetIdleTimeout(m_camera.remote ? kRemoteIdleMs : kLocalIdleMs);
    m_state = State::Opening;
    return true;
}

bool CQVVideoFTPCamera::Disconnect()
{
    m_state = State::Failed;
    m_ftp.Disconnect();
    return true;
}

bool CQVVideoFTPCamera::Process()
{
    if (m_state == State::Opening && GetPeriph())
        OpenFolders();
    if (m_state != State::Watching && m_state != State::EventDelay)
        return false;

    RestartTimeout();
    const bool published = WatchFolders();
    m_ftp.GetFlowStat().TransferTo(GetFlowStat());
    return published;
}

void CQVVideoFTPCamera::OpenFolders()
{
    const CQVPeriphBasic& device = *GetPeriph();
    if (m_camera.remote && !m_ftp.Connect(device.GetAddress(), device.GetPort(), device.GetUser(), device.GetPassword()))
        return Fail("login");

    for (PictureFolder* folder : {&*m_periodic, &*m_events})
    {
        if (m_camera.createFolders)
            folder->Create();
        folder->Purge();
    }
    // Open folders are no picture yet: the stream is receiving from its first one on, and says until then what it waits for.
    QV_INFO("stream", "stream %s waits for its first picture", GetLabel().c_str());
    SetFault({LinkFault::AwaitingFirstPicture});
    m_state = State::Watching;
}

bool CQVVideoFTPCamera::WatchFolders()
{
    // A camera may create its event folder only with its first event.
    const bool eventsListed = m_events->List();
    if (!eventsListed && (m_state == State::EventDelay || m_ftp.GetLastError() != CQVFTPClient::Error::Refused))
    {
        Fail("listing");
        return false;
    }
    if (m_state == State::Watching && eventsListed && m_events->HasPicture())
    {
        m_eventDelay.Start(static_cast<uint32_t>(std::max(m_camera.eventDelayMs, 0)));
        m_state = State::EventDelay;
    }
    if (m_state == State::EventDelay)
        return m_eventDelay.IsExpired() && PublishEvent();

    if (m_periodic->List())
        return PublishNext(*m_periodic);
    Fail("listing");
    return false;
}

bool CQVVideoFTPCamera::PublishEvent()
{
    bool published = false;
    while (!IsStopRequested() && PublishNext(*m_events))
        published = true;
    m_periodic->Purge();
    m_state = State::Watching;
    return published;
}

bool CQVVideoFTPCamera::PublishNext(PictureFolder& folder)
{
    if (!folder.TakeNext([this](ByteSpan jpeg) { PushJpeg(jpeg, CQVBubble::kNoTimestamp); }))
        return false;
    if (!IsConnected())
    {
        SetFault({}); // the wait for a first picture is over before the stream is seen receiving
        SetConnected(true);
    }
    RestartTimeout();
    CQVThread::Sleep(kPicturePauseMs);
    return true;
}

void CQVVideoFTPCamera::Fail(const char* action)
{
    if (!IsStopRequested())
        QV_WARNING("stream", "stream %s failed : ftp %s, error %d", GetLabel().c_str(), action,
                   static_cast<int>(m_ftp.GetLastError()));
    m_state = State::Failed;
    SetFault({}); // waiting was no failure, and the warning above has said what failed
    EndConnection();
}
