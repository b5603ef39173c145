// One received medium: its depacketiser, and the whole frames that wait for the owner with their times. The queue lets a reader
// take every packet that has arrived in one go.
//
// One thread starts, feeds and stops it. Any thread may take frames; the lock is a leaf, taken once a frame.
#pragma once

#include "Network/Protocols/RTP/Packets/QVRTPDecoder.h"
#include "Network/Protocols/RTP/Packets/RtpTime.h"

#include <deque>
#include <memory>
#include <mutex>

class RtpReceiver
{
public:
    // With more than `maxFrames` waiting, the oldest is lost, with a warning.
    explicit RtpReceiver(size_t maxFrames) : m_maxFrames(maxFrames) {}

    // Without a depacketiser, packets are dropped.
    void Start(std::unique_ptr<CQVRTPDecoder> decoder, int clockRate);
    void Push(const CQVRTPPacket& packet);
    void FlushIfSilent(); // to be called regularly, so that a sender that stalls does not keep its last whole frame back
    void Stop();          // the frames that have come can still be taken, with their configuration
    void Reset();         // forgets those too

    size_t GetFrameCount() const;
    // Takes the memory of `frame` in exchange. `keyFrame`, as the depacketiser's GetFrame gives it.
    bool GetFrame(CQVBuffer& frame, uint64_t& time, bool* keyFrame = nullptr);
    bool GetConfig(CQVBuffer& config) const;

private:
    struct Frame
    {
        CQVBuffer bytes;
        uint64_t time = 0;
        bool keyFrame = false;
    };

    void CollectFrame();

    const size_t m_maxFrames;
    std::unique_ptr<CQVRTPDecoder> m_decoder;
    int m_clockRate = 0;
    RtpTimeline m_timeline;
    bool m_heard = false; // a packet has come since FlushIfSilent last looked
    int64_t m_heardTickMs = 0;

    mutable std::mutex m_mutex;
    std::deque<Frame> m_frames;
    CQVBuffer m_spare; // memory that the owner gave back, for the depacketiser to fill again
    std::optional<CQVBuffer> m_config;
};
