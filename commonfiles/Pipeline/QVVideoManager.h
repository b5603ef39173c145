// The pipeline that runs beside each camera and each microphone, and the one place where it is wired. A camera's stream fills its
// ring. The recording switch reads the ring and writes what it lets out into the camera's store. The decoder reads the second
// stream's ring (or the camera's own) and fills the latest pictures, which the camera's analyses read; the motion detection
// marks in the switch what is to be kept, and its records have a store of their own. The collector access names the ring and
// the pictures, which the native, RTSP, mobile, vision and web servers read from the registry that the application gives them.
// A microphone's pipeline has no pictures: its switch reads the stream, its decoder feeds the sound detection.
//
// The application owns the manager. After each change of the configuration, while the server is stopped, it calls Wire, then
// with the store manager emptied AddRecordingStores and AddAnalysisStores; it starts and stops the pipelines on its own thread.
// Any thread may call GetCollectorAccess, and use the answer while the server runs.
//
// A camera's decoder has a thread of its own, and so has its switch, whose batches a thread shared with other cameras' switches
// takes while it records continuously (RecordingBatches): recording never waits for decoding. A pipeline's threads step its
// switch and its decoder, which a configuration owns; delete stops it through its most derived Stop before any of it is
// destroyed (CQVStopFirst), so a configuration writes no destructor for that.
#pragma once

#include "Bubble/Collector.h"
#include "Bubble/Filters/QVBubbleFilterAudioDecoder.h"
#include "Bubble/Filters/QVBubbleFilterSwitch.h"
#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Bubble/Filters/QVCameraDecoding.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/StoreSettings.h"
#include "System/Containers/QVList.h"
#include "System/Thread/QVStopFirst.h"

class CQVAudioBasic;
class CQVBubbleFilterAnalyseBasic;
class CQVListBubbleFilterAnalyse;
class CQVTVX;
class SettingsArchive;
class CQVVideoBasic;
class StoreWiring;
enum class AnalyseType : int32_t;

class CQVVideoManager : public CQVObject
{
public:
    // Its GUID is the stream's.
    class CQVStreamConfig : public CQVStopFirst, public CQVObject
    {
    public:
        virtual void Stop() = 0; // a configuration that does not run is left as it is
        DistributorPtr GetRecordedOutput() const { return m_switch->GetOutput(0); }
        void SetStore(std::weak_ptr<CQVPublishedReader> store) { m_switch->SetReader(std::move(store)); } // written by the switch
        // Only ever read: older configurations kept a stream's recording settings here, and nothing writes them now.
        void LoadLegacy(SettingsArchive& archive);

    protected:
        // Wires the switch, and answers the detection that drives it; null for a stream that is not recorded.
        CQVBubbleFilterAnalyseBasic* AttachSwitch(CQVFluxBasic& stream, CQVListBubbleFilterAnalyse& filters, AnalyseType type);
        // The stop of the recording, the same for a camera and a microphone, once nothing steps the switch any more.
        void FinishRecording();
        void StopBeforeDestroy() override { Stop(); }

        // Made by new, so that whoever lets go of it last deletes it, which stops it (CQVStopFirst).
        const std::shared_ptr<CQVBubbleFilterSwitch> m_switch{std::make_unique<CQVBubbleFilterSwitch>()};
        bool m_records = true;
        bool m_running = false;
        DistributorPtr m_decoderInput;
        CQVRingCursor m_cursor;

    private:
        // They are handed to the stream once.
        bool m_legacyStore = true;
        std::optional<TStoreSettings> m_legacySettings;
    };

    class CQVVideoConfig : public CQVStreamConfig
    {
    public:
        void Attach(CQVVideoBasic& stream, CQVListBubbleFilterAnalyse& filters); // one that runs goes on running
        void Start();
        void Stop() override;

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
        void Attach(CQVAudioBasic& stream, CQVListBubbleFilterAnalyse& filters);
        void Start();
        void Stop() override;

    private:
        bool Step();

        CQVBubbleFilterAudioDecoder m_decoder;
        CQVThread m_thread{"CQVAudioConfig", [this] { return Step(); }};
    };

    std::string_view GetClassName() const override { return "CQVVideoManager"; }

    // The branch "VIDEO_MANAGER" of older configurations, which is only ever read: a save drops it, since the streams now keep
    // what it held.
    void LoadTVX(CQVTVX& tree);
    void SaveTVX(CQVTVX& tree) const;

    // Afterwards each listed stream has its pipeline and its detection, no other stream has either, and every analysis reads
    // the pictures of its camera, or none.
    void Wire(const std::vector<CQVVideoBasic*>& videos, const std::vector<CQVAudioBasic*>& audios,
              CQVListBubbleFilterAnalyse& filters);

    // After Wire, into a store manager that has been emptied. A recorded stream is stored from its switch's output, and an
    // analysis's records follow the store settings of its stream.
    void AddRecordingStores(const StoreWiring& stores, const std::vector<CQVVideoBasic*>& videos,
                            const std::vector<CQVAudioBasic*>& audios) const;
    void AddAnalysisStores(const StoreWiring& stores, const CQVListBubbleFilterAnalyse& filters,
                           const std::vector<CQVVideoBasic*>& videos, const std::vector<CQVAudioBasic*>& audios) const;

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
