// The base of every video stream: the settings of one stream of one camera channel, and the entry points through which a
// transport publishes its frames. By itself it connects with success and never delivers.
//
// The device owns it and outlives it. Settings change only while it is stopped; only its own thread pushes frames.
#pragma once

#include "Bubble/QVFluxBasic.h"
#include "Network/Protocols/RTP/Packets/MediaClock.h"
#include "Periphs/QVListFlux.h"
#include "Periphs/StreamSettings.h"
#include "System/QVBadInput.h"
#include "System/Values/QVStat.h"
#include "Video/Codecs/JpegCheck.h"

class CQVBubbleBlockPool;
class MxPEGKeyFrames;

class CQVVideoBasic : public CQVFluxBasic
{
public:
    CQVVideoBasic();
    ~CQVVideoBasic() override;

    std::string_view GetClassName() const override { return "CQVVideoBasic"; }
    void SetDevice(CQVPeriphBasic* device) override;

    // `order` is 1 for a first stream and 2 for a second. `second` belongs to the device; null when it runs no second stream.
    virtual void SetSettings(int order, const TVideoSettings& settings, const TVideoSettings* second);
    int GetStreamOrder() const { return m_order; }
    // A second stream shares the first one's name and GUID, so its label says which it is.
    std::string GetLabel() const override;
    TVideoSettings& GetSettings() { return m_settings; }
    const TVideoSettings& GetSettings() const { return m_settings; }
    const TVideoSettings* GetSecondSettings() const { return m_secondSettings; }

    // The name and the video settings; with the identity also the GUIDs, the device and the reference image.
    virtual void CopyFrom(const CQVVideoBasic& other, bool withIdentity);

    // The stream or profile number on the camera. The channel is the base's.
    int GetStreamId() const { return m_streamId; }
    void SetStreamId(int id) { m_streamId = id; }
    uint16_t GetPort() const { return m_port; }
    void SetPort(uint16_t port) { m_port = port; }

    // Whether the stream's connection also carries the device's audio, and its talk-back.
    bool CarriesAudioIn() const { return m_audioIn; }
    bool CarriesAudioOut() const { return m_audioOut; }
    void SetCarriesAudioIn(bool carries) { m_audioIn = carries; }
    void SetCarriesAudioOut(bool carries) { m_audioOut = carries; }

    // A still of the camera, kept with the configuration for clients. Any thread.
    CQVBuffer GetReferenceImage() const;
    void SetReferenceImage(CQVBuffer image);

    // Timestamps are in units of 100 ns; CQVBubble::kNoTimestamp asks for the current time.
    virtual void PushJpeg(ByteSpan jpeg, int64_t timestamp);
    virtual void PushMpeg4(ByteSpan config, ByteSpan frame, int64_t timestamp);
    virtual void PushH264(ByteSpan config, ByteSpan frame, int64_t timestamp);
    // A payload that is the configuration and then the frame, whose key flag the depacketiser found. Takes the memory over, and
    // gives it back to the pool, if there is one, when no bubble holds it any more.
    void PushH264(CQVBuffer&& payload, size_t configSize, int64_t timestamp, bool keyFrame, CQVBubbleBlockPool* blocks = nullptr);
    virtual void PushMxpeg(ByteSpan frame, int64_t timestamp);
    // The frames pushed from now on are stamped at that instant, on the ticks of MediaClock, nothing for the present: a stream
    // that knows when its frames were taken, by the camera's clock, puts them there, however long after its placing a frame is
    // pushed. Whatever the instant, the stream's times rise strictly (RisingTime). On the stream's thread.
    void SetStampInstant(std::optional<int64_t> placed) { m_stampInstant = placed; }

    float GetFrameRate() const { return m_frameMeter.GetRate(); } // as measured

    // Where the transport, its splitters and depacketisers, and the stream's decoders say what the camera sent that they dropped.
    CQVBadInput& GetBadInput() { return m_badInput; }

    void Stop() override; // also ends an episode of bad input

    // What the camera offers, as far as the stream has seen: the codec that it offered last and that cannot be recorded, or that
    // of the frames that came last, whichever happened later; empty before either. It outlives a stop, so that a stopped server
    // still shows what its cameras offer. Any thread.
    std::string GetOfferedCodec() const;
    void NoteRefusedCodec(std::string codec); // from the transport that refused the camera's only video
    // What every window shows as the stream's codec: the one that the camera offers once it is known, else kUnknownCodec. The one
    // that it is set to would say H.264 of an H.265 camera after each start, until the camera is reached again.
    static constexpr std::string_view kUnknownCodec = "?";
    std::string GetShownCodec() const;

    // An MxPEG camera that has sent no whole picture for this long, nor changes that make one, is said to show nothing.
    static constexpr uint32_t kNoWholePictureMs = 10'000;

    // A masked stream publishes nothing, and resumes at a key frame. Any thread.
    void SetMasked(bool masked) { m_masked = masked; }
    // What a camera sends a new session before its next key frame refers to pictures that the stream never had: it publishes
    // from that key frame on. On the stream's thread.
    void AwaitKeyFrame() { m_awaitsKeyFrame = true; }

    void Exchange(SettingsArchive& archive) override;

    static std::string LoadStoredCodec(SettingsArchive& archive); // of the stream whose branch or element is under the cursor

private:
    void ExchangeEncoding(SettingsArchive& archive, bool fromTree);
    static void ExchangeCodec(SettingsArchive& archive, std::string& codec);
    template <class Bubble, class Fill>
    void Push(const std::string_view& codec, int64_t timestamp, Fill fill);

    std::atomic<int> m_order{0};
    int m_streamId = 0;
    TVideoSettings m_settings;
    const TVideoSettings* m_secondSettings = nullptr;
    std::atomic<bool> m_audioIn{true};
    std::atomic<bool> m_audioOut{true};
    std::atomic<uint16_t> m_port{80};
    std::atomic<const std::string_view*> m_receivedCodec{nullptr}; // one of the names of StreamSettings.h
    std::atomic<bool> m_refusedCodecIsLatest{false};
    mutable std::mutex m_refusedCodecMutex;
    std::string m_refusedCodec;

    mutable std::mutex m_imageMutex;
    CQVBuffer m_referenceImage;

    CQVEventRate m_frameMeter;                         // counted on the stream's thread
    void SayMxpegOutcome(int outcome, uint32_t nowMs); // a MxPEGKeyFrames::Outcome

    CQVBadInput m_badInput;
    jpeg::ScanGuard m_scanGuard;                 // of the pictures pushed
    std::unique_ptr<MxPEGKeyFrames> m_mxpegKeys; // made at the first MxPEG frame
    std::optional<uint32_t> m_noWholePictureSince;
    bool m_saidNoWholePicture = false;
    bool m_saidCannotStandAlone = false;
    std::atomic<bool> m_masked{false};
    std::optional<int64_t> m_stampInstant;
    RisingTime m_times; // of the bubbles that it publishes
    bool m_awaitsKeyFrame = false;
};

// A device has two: index 0 holds its first streams, index 1 its second streams.
class CQVListVideoBasic : public CQVListFlux<CQVVideoBasic>
{
public:
    explicit CQVListVideoBasic(int index = 0);

    // A load has the device make each stream in the class that its stored codec calls for.
    void Exchange(SettingsArchive& archive, CQVPeriphBasic& device);

private:
    int m_index;
};
