// The job of one gate on an FTP destination, which owns it. Any thread may trigger it; all the rest belongs to its own thread,
// which runs for as long as the job lives: it calls none of the job's virtual functions, so it is the last member, and stops
// first as the job is destroyed. A trigger that comes while an event is collected or uploaded belongs to that event. An upload
// that fails because the server could not be reached or answered 4xx is taken up again where it stopped, as CQVDeliveryRetry
// says, while the job keeps its pre-event pictures for the next event; so is a clip that the local folder could not take.
#pragma once

#include "Alarm/QVFTPAlert.h"
#include "System/QVDeliveryRetry.h"
#include "System/QVQueueOverflow.h"
#include "System/QVTimeout.h"
#include "System/Thread/QVThread.h"

#include <deque>

class CQVFTPClient;

class CQVFTPAlert::CQVAlert : public CQVObject
{
public:
    using TLiveImage = ::TLiveImage;

    // How long after the post-event time the job still waits for a camera that has fallen silent.
    static constexpr uint32_t kGraceMs = 5000;

    CQVAlert(const CQVFTPAlert& destination, TCapture capture);

    std::string_view GetClassName() const override { return "CQVFTPAlert::CQVAlert"; }

    void SetTrigger();

private:
    bool Step();
    void WarnUnsent() const; // once the thread has ended: the event that a stop leaves unsent, collected or not
    void Capture();
    void KeepPreEventWindow();
    bool IsEventComplete() const;
    std::pair<uint64_t, uint64_t> GetTimeRange() const;
    uint64_t GetSpanMs() const;

    // An event's pictures on their way to the server.
    struct TDelivery
    {
        std::deque<TLiveImage> images;
        std::optional<CQVBuffer> clip;
        uint64_t firstTime = 0;   // of the oldest picture
        std::string directory;    // named at the first attempt, so that every attempt goes to the same one
        size_t uploaded = 0;      // the pictures that are done with
        size_t taken = 0;         // those of them that the server took
        bool clipRefused = false; // the local folder refused its clip once, which is said
    };

    void PrepareDelivery();
    void Deliver();
    CQVDeliveryRetry::Outcome TryDelivery(TDelivery& delivery);
    std::optional<CQVBuffer> MakeClip(TDelivery& delivery) const;
    bool WriteClip(const std::string& path, const std::deque<TLiveImage>& images) const;
    bool EnterDirectory(CQVFTPClient& ftp, const TSettings& settings, TDelivery& delivery) const;
    bool UploadImages(CQVFTPClient& ftp, TDelivery& delivery) const;
    std::string MakeFileName(int32_t counter, uint64_t time, std::string_view extension) const;

    const CQVFTPAlert& m_destination;
    const TCapture m_capture;
    std::atomic<bool> m_triggered{false};
    std::optional<CQVTimeout> m_collecting; // from the trigger to the upload
    CQVTimeout m_nextCapture;
    std::deque<TLiveImage> m_images;
    std::optional<TDelivery> m_delivery; // from the end of the collection until the server took the event or it was given up
    CQVDeliveryRetry m_retry{"ftp", "FTP"};
    CQVQueueOverflow m_unsent{"ftp", "FTP"};
    CQVThread m_thread{"CQVFTPAlert::CQVAlert", [this] { return Step(); }};
};
