// Plays a recording from one of its bubbles, at the pace at which it was made, and any further recordings in step with it. A gap
// that all of them share is crossed at once, and everything ends with the main one. QVDataFlux.h has the owners and threads.
#pragma once

#include "Bubble/Filters/QVBubbleFilterNetworkTranscoder.h"
#include "Bubble/QVBubbleSync.h"
#include "Servers/RealTime/Fluxes/QVDataFlux.h"
#include "Store/QVBubbleFilterStore.h"

namespace realtime
{

class RecordedFlux final : public CQVRealTimeServer::CQVDataFlux
{
public:
    RecordedFlux(TNames names, StorePtr store, CQVGUID firstBubble, Form form, int32_t width);

    // Before it is shared. A further stream goes out as recorded, on the channel after the previous one's.
    void AddFurtherStream(std::string name, StorePtr store);

    bool SendStep(const Sink& send) override;

private:
    struct TTrack
    {
        std::string name;
        StorePtr store;
        TStorePosition position{};
        CQVBubble next{};
        CQVBubbleSync clock{};

        bool IsPlaying() const { return position.IsValid(); }
        void ReadNext();
    };

    enum class State
    {
        Locate,
        Transcode, // the main track's next bubble is still as recorded
        Wait,
        Ended
    };

    TTrack& GetMain() { return m_tracks.front(); }
    void LocateTracks();
    void TranscodeMain();
    void AdvanceMain();
    void AlignClocks(uint64_t time);
    bool SendDue(const Sink& send);
    bool CrossGap();
    void SleepUntilDue() const;

    const CQVGUID m_firstBubble;
    std::vector<TTrack> m_tracks; // the main one first
    State m_state = State::Locate;
    bool m_aligned = false;
    CQVBubbleFilterNetworkTranscoder m_transcoder;
};

} // namespace realtime
