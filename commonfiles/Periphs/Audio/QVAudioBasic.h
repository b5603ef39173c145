// The audio objects of a device. An audio-in object publishes the device's sound on its distributor. An audio-out object
// ("speaker") is the reverse: producers add talk-back to its distributor, and it, or another object of the device, sends it.
//
// The device or a SIP call owns them. Settings change only while they are stopped; any thread may push samples.
#pragma once

#include "Bubble/QVFluxBasic.h"
#include "Bubble/Typed/QVBubbleAudio.h"
#include "Network/Protocols/RTP/Packets/MediaClock.h"
#include "Periphs/QVListFlux.h"
#include "Periphs/StreamSettings.h"
#include "System/Containers/QVAtomic.h"

#include <atomic>

// What both directions share.
class CQVAudioFlux : public CQVFluxBasic
{
public:
    const TAudioSettings& GetSettings() const { return m_settings; }
    void SetSettings(const TAudioSettings& settings) { m_settings = settings; }
    uint16_t GetPort() const { return m_port; }
    void SetPort(uint16_t port) { m_port = port; }

    virtual void CopyFrom(const CQVAudioFlux& other, bool withIdentity); // not the port

    // In the format of the settings; dropped while their frequency is 0. Timestamps are as for CQVBubble::Stamp, the instant as
    // for PushAudio.
    virtual void PushSamples(BubbleType type, ByteSpan samples, int64_t timestamp, std::optional<int64_t> placed = std::nullopt);
    // `placed` is the bubble's instant on the ticks of MediaClock, nothing for the present: a source that knows when its sound
    // was taken better than by its arrival puts it where its pictures are. The stream's times rise strictly (RisingTime).
    virtual void PushAudio(BubbleType type, ByteSpan samples, const TBubbleAudioFormat& format, int64_t timestamp,
                           std::optional<int64_t> placed = std::nullopt);

    // What every window shows as the stream's codec. Sound that comes in shows the codec of the samples that came last, which
    // outlives a stop; before any came, the codec that it is set to take, and kUnknownCodec while what arrives is none that it
    // can take. Talk-back is coded as it is set, and shows that. Any thread.
    static constexpr std::string_view kUnknownCodec = "?";
    std::string GetShownCodec() const;

    void Exchange(SettingsArchive& archive) override;

protected:
    using CQVFluxBasic::CQVFluxBasic;

private:
    TAudioSettings m_settings;
    uint16_t m_port = 80;
    std::atomic<BubbleType> m_receivedType{BubbleType::Null};
    CQVAtomic<RisingTime> m_times; // of the bubbles that it publishes
};

class CQVAudioBasic : public CQVAudioFlux
{
public:
    CQVAudioBasic();

    std::string_view GetClassName() const override { return "CQVAudioBasic"; }
    void SetDevice(CQVPeriphBasic* device) override;

    void Exchange(SettingsArchive& archive) override;
};

// Fed by another object, an RTSP stream or a SIP call, which also sets its connection state and restarts its time-out.
class CQVAudioGeneric : public CQVAudioBasic
{
public:
    CQVAudioGeneric();

    std::string_view GetClassName() const override { return "CQVAudioGeneric"; }
};

class CQVListAudioBasic : public CQVListFlux<CQVAudioBasic>
{
public:
    CQVListAudioBasic() : CQVListFlux("AUDIO", "audio-in") {}
};
