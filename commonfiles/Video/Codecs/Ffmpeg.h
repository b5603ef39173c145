// Ownership and calling conventions of FFmpeg's objects. For the sources of this library only: no public header includes it.
// Statuses are FFmpeg's, negative on failure. Each object belongs to one thread at a time.
#pragma once

#include "System/Buffer/Bytes.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

namespace av
{

struct Free
{
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
    void operator()(AVBufferRef* buffer) const { av_buffer_unref(&buffer); }
    void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};

template <class T>
using Owned = std::unique_ptr<T, Free>;

Owned<AVFrame> MakeFrame();
Owned<AVFrame> MakePicture(AVPixelFormat format, int width, int height); // with rows that swscale may overrun; null on failure

// A packet that only points at the bytes. FFmpeg copies them, with the padding that it needs, if it has to.
Owned<AVPacket> ViewAsPacket(ByteSpan bytes);

// FFmpeg would otherwise write to standard error for every damaged frame of every camera.
void SilenceLog();

// A decoder or an encoder, on the caller's thread alone.
class Codec
{
public:
    using TOptions = std::vector<std::pair<const char*, std::string>>;

    explicit Codec(const AVCodec* codec); // a null one fails in Open
    AVCodecContext& Context() { return *m_context; }
    [[nodiscard]] int Open(const TOptions& options = {});

    // `coded` must not be empty: that would end the stream. The frame that it codes comes out with `pts`.
    [[nodiscard]] int Send(ByteSpan coded, int64_t pts = AV_NOPTS_VALUE);
    [[nodiscard]] int Receive(AVFrame& frame) { return avcodec_receive_frame(m_context.get(), &frame); }

    // The same, into a frame of its own for a caller that keeps it. A call that gives nothing keeps its frame for the next.
    [[nodiscard]] int Receive(Owned<AVFrame>& frame);

    // For encoders without delay. `coded` is valid until the next call.
    [[nodiscard]] int Encode(const AVFrame& frame, ByteSpan& coded);

private:
    Owned<AVCodecContext> m_context;
    Owned<AVPacket> m_packet;
    Owned<AVFrame> m_frame;
    Owned<AVBufferRef> m_input; // what Send gave, padded; used again once libavcodec has let go of it
};

} // namespace av
