// Reads an operator's voice from an audio-out object's distributor, in the coding that a device wants. Whoever carries the voice
// owns one (an HTTP sender, an RTSP session, a SIP call) and uses it from its own thread.
#pragma once

#include "Bubble/Filters/QVBubbleFilterAudioDecoder.h"

class CQVFluxBasic;

// One row for each audio codec of the settings.
struct TAudioCodec
{
    std::string_view name;
    AudioCoding coding;
    BubbleType bubbleType;
};

const TAudioCodec* FindAudioCodec(std::string_view name); // exact; null for any other text

class TalkBackFeed
{
public:
    struct Block
    {
        ByteSpan samples; // good until the next Read; empty when the converter had nothing to give
        int64_t timestamp = 0;
    };

    // `reader` is woken by every new bubble until Close.
    void Open(DistributorPtr source, CQVThread& reader);
    void Close();

    // The coding outlasts Close; it is PCM at first. The bit rate counts for G.726 only.
    void SetCoding(AudioCoding coding, int bitRate) { m_converter.SetOutput(coding, bitRate); }
    void SetCodec(std::string_view name, int bitRate); // an unknown name changes nothing

    bool HasNext() const { return m_source && m_source->HasNext(m_cursor); }
    std::optional<Block> Read(); // one bubble

private:
    DistributorPtr m_source;
    CQVThread* m_reader = nullptr;
    CQVRingCursor m_cursor;
    CQVBubbleFilterAudioDecoder m_converter;
    CQVBubbleAudio m_coded;
};

// For an audio object that another object feeds or reads. Its own thread may have started, or begun a new attempt, after it was
// told that it is connected, so it is told again.
void KeepConnected(CQVFluxBasic& audioObject);
