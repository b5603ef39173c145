// The pipeline that runs beside each camera and each microphone: the recording switch in front of its store, a decoder, and for
// video the latest pictures. The application owns the manager, and syncs, starts and stops it on its own thread. Any thread may
// call GetCollectorAccess, and use the answer while the server runs.
//
// A camera's switch and its decoder have a thread each, so recording never waits for decoding.
#pragma once

#include "Bubble/Collector.h"
#include "Bubble/Filters/QVBubbleFilterAudioDecoder.h"
#include "Bubble/Filters/QVBubbleFilterSwitch.h"
#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Bubble/Filters/QVCameraDecoding.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/StoreSettings.h"
#include "System/Containers/QVList.h"

class CQVAudioBasic;
class CQVBubbleFilterAnalyseBasic;
class CQVListBubbleFilterAnalyse;
class CQVTVX;
class CQVVideoBasic;
enum class AnalyseType : int32_t;

class CQVVideoManager : public CQVObject
{
public:
    // Its GUID is the stream's.
    class CQVStreamConfig : public CQVObject
    {
    public:
        DistributorPtr GetRecordedOutput() const { return m_switch->GetOutput(0); }
        void SetStore(std::weak_ptr<CQVPublishedReader> store) { m_switch->SetReader(std::move(store)); } // written by the switch
        void LoadTVX(CQVTVX& tree);

    protected:
        // Wires the switch, and answers the detection that drives it; null for a stream that is not recorded.
        CQVBubbleFilterAnalyseBasic* AttachSwitch(CQVFluxBasic& stream, CQVListBubbleFilterAnalyse& filters, AnalyseType type);

        const std::shared_ptr<CQVBubbleFilterSwitch> m_switch = std::make_shared<CQVBubbleFilterSwitch>();
        bool m_records = true;
        bool m_running = false;
        DistributorPtr m_decoderInput;
        CQVRingCursor m_cursor;

    private:
        // Older configurations kept these here. They are handed to the stream once.
        bool m_legacyStore = true;
        std::optional<TStoreSettings> m_legacySettings;
    };

    class CQVVideoConfig : public CQVStreamConfig
    {
    public:
        ~CQVVideoConfig() override { Stop(); }

        void Attach(CQVVideoBasic& stream, CQVListBubbleFilterAnalyse& filters); // one that runs goes on running
        void Start();
        void Stop();

        RT_VIDEO_COLLECTOR_ACCESS& GetAccess() { return m_access; }
        const std::shared_ptr<CQVBubbleImageBuffer>& GetImageBuffer() const { return m_images; }

    private:
        bool DecodeStep();

        RT_VIDEO_COLLECTOR_ACCESS m_access;
        const std::shared_ptr<CQVBubbleImageBuffer> m_images = std::make_shared<CQVBubbleImageBuffer>();
        CQVBubbleFilterVideoDecoder m_decoder;
        CQVCameraDecoding m_decoding{m_decoder, m_images};
        CQVThread m_thread{"CQVVideoConfig", [this] { return DecodeStep(); }};
    };

    class CQVAudioConfig : public CQVStreamConfig
    {
    public:
        ~CQVAudioConfig() override { Stop(); }

        void Attach(CQVAudioBasic& stream, CQVListBubbleFilterAnalyse& filters);
        void Start();
        void Stop();

    private:
        bool Step();

        CQVBubbleFilterAudioDecoder m_decoder;
        CQVThread m_thread{"CQVAudioConfig", [this] { return Step(); }};
    };

    std::string_view GetClassName() const override { return "CQVVideoManager"; }

    void LoadTVX(CQVTVX& tree); // the branch "VIDEO_MANAGER" of older configurations

    // Afterwards each listed stream has its pipeline and its detection, and no other stream has a pipeline.
    void SyncVideo(const std::vector<CQVVideoBasic*>& streams, CQVListBubbleFilterAnalyse& filters);
    void SyncAudio(const std::vector<CQVAudioBasic*>& streams, CQVListBubbleFilterAnalyse& filters);

    void StartAll();
    void StopAll();
    void StartStream(CQVGUID stream);
    void StopStream(CQVGUID stream);

    // Null for an unknown stream.
    CQVVideoConfig* FindVideoConfig(CQVGUID stream) const;
    CQVAudioConfig* FindAudioConfig(CQVGUID stream) const;
    RT_VIDEO_COLLECTOR_ACCESS* GetCollectorAccess(CQVGUID stream) const;

private:
    CQVList<CQVVideoConfig> m_videos;
    CQVList<CQVAudioConfig> m_audios;
};
