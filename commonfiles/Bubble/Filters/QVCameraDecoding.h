// A camera's decoding into its image buffer, on the thread of the camera's decoder. While no reader would take what they make
// (CQVBubbleImageBuffer::MayWait), the frames wait here, and are then decoded back to back: a decoder that wakes for several
// frames finds its caches warm for all but the first. The detections get the same images as soon as the frames that they wait
// for have come; a reader of the newest image and the longest wait end the wait at once. At an H.264 key frame, which nothing
// after refers past, the frames that waited before it are dropped; at another, decoded. A stream that reorders its frames is
// decoded as it comes.
//
// The pipeline owns it, with the decoder and the buffer; the decoder's thread alone calls it.
#pragma once

#include "Bubble/QVBubble.h"

#include <memory>
#include <vector>

class CQVBubbleFilterVideoDecoder;
class CQVBubbleImageBuffer;

class CQVCameraDecoding
{
public:
    CQVCameraDecoding(CQVBubbleFilterVideoDecoder& decoder, std::shared_ptr<CQVBubbleImageBuffer> images);

    // Takes the camera's next frame, or none when the thread woke for something else (the buffer's reader wake source), and
    // decodes what waits if it may not wait longer. Answers how many frames it decoded.
    size_t Feed(const CQVBubble* frame);

    void Reset(); // drops what waits
    bool HasWaiting() const { return !m_waiting.empty(); }

private:
    size_t DecodeWaiting();

    // A second of frames, which the shortest analysis interval and the key frames keep far from being reached.
    static constexpr size_t kMostWaiting = 25;

    CQVBubbleFilterVideoDecoder& m_decoder;
    const std::shared_ptr<CQVBubbleImageBuffer> m_images;
    std::vector<CQVBubble> m_waiting;
    std::vector<uint64_t> m_times; // of those frames
};
