// The registry of what clients may address by GUID. The application builds it, and hands a copy of every record to each protocol
// server and to the export manager, which guard their copies themselves.
// Any thread: the link of a video record to its live stream (RT_VIDEO_COLLECTOR_ACCESS) is behind a lock of its own.
#pragma once

#include "Bubble/QVBubbleDistributor.h"
#include "Bubble/QVFluxBasic.h"

#include <mutex>
#include <string>

class CQVBubbleImageBuffer;
class CQVFluxBasic;

// The values go to clients. Each comment names the class of the record's object.
enum class CollectorKind : int32_t
{
    None = 0,
    Video = 1,           // RT_VIDEO_COLLECTOR_ACCESS
    AudioIn = 2,         // a CQVFluxBasic
    AudioOut = 3,        // a CQVFluxBasic
    VirtualInput = 4,    // CQVInputVirtual
    Point = 5,           // any other CQVIOBasic
    MotionDetection = 8, // an analysis filter
    Till = 9,            // CQVTicketCaisse
    Preset = 10,         // CQVPTZPosition
    Tour = 11,           // CQVPTZRondeVCam
    SoundDetection = 12, // an analysis filter
    EventAnalytics = 13, // an analysis filter that draws overlays
    PlateReader = 14,    // an analysis filter
    Log = 15             // the audit log
};

struct RT_COLLECTOR
{
    CollectorKind kind = CollectorKind::None;
    CQVGUID guid;
    CQVGUID parentGUID; // null when it belongs to nothing
    std::string name;
    CQVBuffer parameters;        // 32-bit words that depend on the kind, passed on to clients
    CQVObject* object = nullptr; // not owned; may be null

    // Null when the object is absent or of another class.
    template <class T>
    T* GetObject() const
    {
        return dynamic_cast<T*>(object);
    }
};

// How the servers reach one camera. The stream's recording settings own it, and attach and detach it while servers read it;
// its lock is a leaf. The three links are null while it is detached.
class RT_VIDEO_COLLECTOR_ACCESS : public CQVObject
{
public:
    void SetStreamGUID(CQVGUID guid);
    CQVGUID GetStreamGUID() const;

    // `decoded` says whether a decoder fills the image buffer.
    void Attach(CQVFluxBasic* stream, DistributorPtr distributor, std::shared_ptr<CQVBubbleImageBuffer> imageBuffer,
                bool decoded = true);
    void Detach() { Attach(nullptr, nullptr, nullptr, false); }

    CQVFluxBasic* GetStream() const; // not owned
    // How the stream fares, read under the lock, so that a detached stream is never touched: disconnected and without a fault
    // while detached.
    struct TCondition
    {
        FluxState state = FluxState::Disconnected;
        TLinkFault fault;
        bool decoded = false; // whether its pictures ever reach the image buffer
    };
    TCondition GetCondition() const;
    DistributorPtr GetDistributor() const; // the frames as the camera sends them
    std::shared_ptr<CQVBubbleImageBuffer> GetImageBuffer() const;

private:
    mutable std::mutex m_mutex;
    CQVGUID m_streamGUID;
    CQVFluxBasic* m_stream = nullptr;
    DistributorPtr m_distributor;
    std::shared_ptr<CQVBubbleImageBuffer> m_imageBuffer;
    bool m_decoded = false;
};
