#include "Video/Codecs/Ffmpeg.h"

#include "System/Log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace av
{
namespace
{

// As everywhere in the product, running out of memory for a small object is fatal.
template <class T>
Owned<T> Own(T* object)
{
    if (!object)
    {
        logging::WriteFatal("impossible memory allocation for a codec");
        std::_Exit(EXIT_FAILURE);
    }
    return Owned<T>(object);
}

} // namespace

Owned<AVFrame> MakeFrame()
{
    return Own(av_frame_alloc());
}

Owned<AVFrame> MakePicture(AVPixelFormat format, int width, int height)
{
    constexpr int kRowAlignment = 64;
    Owned<AVFrame> picture = MakeFrame();
    picture->format = format;
    picture->width = width;
    picture->height = height;
    return av_frame_get_buffer(picture.get(), kRowAlignment) < 0 ? nullptr : std::move(picture);
}

Owned<AVPacket> ViewAsPacket(ByteSpan bytes)
{
    Owned<AVPacket> packet = Own(av_packet_alloc());
    packet->data = const_cast<uint8_t*>(bytes.data());
    packet->size = static_cast<int>(bytes.size());
    return packet;
}

void SilenceLog()
{
    static std::once_flag once;
    std::call_once(once, av_log_set_level, AV_LOG_QUIET);
}

Codec::Codec(const AVCodec* codec) : m_context(Own(avcodec_alloc_context3(codec))), m_packet(Own(av_packet_alloc()))
{
    SilenceLog();
    m_context->thread_count = 1;
}

int Codec::Open(const TOptions& options)
{
    AVDictionary* dictionary = nullptr;
    for (const auto& [name, value] : options)
        av_dict_set(&dictionary, name, value.c_str(), 0);
    const int status = avcodec_open2(m_context.get(), nullptr, &dictionary);
    av_dict_free(&dictionary);
    return status;
}

// libavcodec reads a little past the end of a packet, and would copy one that it does not own into fresh memory of its own.
// Handing it a buffer that it may share, with that padding, and that is used again from one call to the next once libavcodec
// has let go of it, costs a copy and no allocation.
int Codec::Send(ByteSpan coded, int64_t pts)
{
    const size_t needed = coded.size() + AV_INPUT_BUFFER_PADDING_SIZE;
    if (!m_input || !av_buffer_is_writable(m_input.get()) || m_input->size < needed)
    {
        const size_t grown = m_input && m_input->size < needed ? 2 * m_input->size : 0;
        m_input.reset(av_buffer_alloc(std::max({needed, grown, m_input ? m_input->size : 0})));
        if (!m_input)
            return AVERROR(ENOMEM);
    }
    std::memcpy(m_input->data, coded.data(), coded.size());
    std::memset(m_input->data + coded.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);

    av_packet_unref(m_packet.get());
    m_packet->buf = Own(av_buffer_ref(m_input.get())).release();
    m_packet->data = m_input->data;
    m_packet->size = static_cast<int>(coded.size());
    m_packet->pts = pts;
    const int status = avcodec_send_packet(m_context.get(), m_packet.get());
    av_packet_unref(m_packet.get());
    return status;
}

int Codec::Receive(Owned<AVFrame>& frame)
{
    if (!m_frame)
        m_frame = MakeFrame();
    const int status = avcodec_receive_frame(m_context.get(), m_frame.get());
    if (status >= 0)
        frame = std::move(m_frame);
    return status;
}

int Codec::Encode(const AVFrame& frame, ByteSpan& coded)
{
    int status = avcodec_send_frame(m_context.get(), &frame);
    if (status >= 0)
        status = avcodec_receive_packet(m_context.get(), m_packet.get());
    coded = status >= 0 ? ByteSpan(m_packet->data, m_packet->size) : ByteSpan();
    return status;
}

} // namespace av
