// Runs one camera for the video page: its pictures, its sound in both directions, and the figures of its two streams. Nothing may
// refresh the application while it lives, since it holds the device's objects. GUI thread only.
#pragma once

#include "Bubble/Filters/QVVideoPlayer.h"
#include "Pages/Audio/SoundViews.h"
#include "Periphs/QVPeriphBasic.h"
#include "Pipeline/QVVideoManager.h"
#include "Video/QVBitmap.h"

class StreamPreview
{
public:
    StreamPreview(CQVVideoManager& manager, CQVVideoBasic& stream); // starts the device
    ~StreamPreview();                                               // and closes its connections

    [[nodiscard]] bool TakeNextPicture();
    const CQVBitmap& GetPicture() const { return m_picture; } // empty before the first
    void CarrySound();

    // What each stream brings; a figure not known yet is 0. Each call takes a new measure.
    struct TFigures
    {
        std::string codec = {};
        int width = 0;
        int height = 0;
        size_t frameSize = 0;
        float frameRate = 0;
        float bitRate = 0;

        std::string Describe() const; // the status line
    };
    std::optional<TFigures> MeasureFirstStream();  // nothing while it is not connected
    std::optional<TFigures> MeasureSecondStream(); // nothing when there is none

private:
    void MeasureAnalysedImage();

    CQVVideoManager& m_manager;
    CQVVideoBasic& m_stream;
    CQVPeriphBasic& m_device;
    CQVVideoBasic* m_second;
    CQVAudioBasic* m_audioIn;
    CQVAudioSpeakerBasic* m_audioOut;

    CQVVideoPlayer m_player;
    CQVBitmap m_picture;
    StreamListener m_listener;
    CQVAudioRecorder m_microphone;

    CQVFlowStat m_firstMeter;
    CQVFlowStat m_secondMeter;
    TFigures m_secondFigures;
    CQVBubbleImageBuffer::Sequence m_lastAnalysed = 0;
};
