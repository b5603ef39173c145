/*
 * Writes Motion-JPEG AVI files through libavformat, and reads the size and frame count of existing
 * ones. Opening for writing just creates the file; the first WriteFrame parses its JPEG for the
 * size and starts the stream, and later frames are appended without being parsed. Close writes the
 * trailer, patches the true frame rate into the headers, then resets size and count, so they must
 * be read before it.
 */
#include "Video/QVAvi.h"

#include "System/NativeText.h"
#include "Video/Codecs/Ffmpeg.h"
#include "Video/QVJpeg.h"

#include <algorithm>
#include <array>

// The FFmpeg headers are plain C without linkage guards of their own; without this block the calls
// would not link.
extern "C"
{
#include <libavformat/avformat.h>
}

namespace
{

constexpr uint32_t kMicrosecondsPerSecond = 1'000'000;
constexpr uint32_t kMotionJpegTag = MKTAG('M', 'J', 'P', 'G');

// With the prefix, FFmpeg cannot take a name that holds a colon for some other protocol.
std::string ToFileUrl(const std::string& path)
{
    return std::string("file:") + ToNative(path).CStr();
}

} // namespace

class CQVAvi::Writer
{
public:
    ~Writer()
    {
        avformat_free_context(m_muxer);
        avio_closep(&m_file);
    }

    bool Open(const std::string& path)
    {
        m_url = ToFileUrl(path);
        return avio_open(&m_file, m_url.c_str(), AVIO_FLAG_WRITE) >= 0;
    }

    bool HasStream() const { return m_muxer != nullptr; }

    bool StartStream(const CQVJpeg& firstFrame)
    {
        if (avformat_alloc_output_context2(&m_muxer, nullptr, "avi", nullptr) < 0)
            return false;
        // The muxer writes through m_file but does not own it: avformat_free_context leaves it
        // open, so it is closed separately.
        m_muxer->pb = m_file;
        m_firstFrameSize = static_cast<uint32_t>(firstFrame.GetSize());
        if (AVStream* stream = avformat_new_stream(m_muxer, nullptr))
        {
            stream->time_base = {1, 5}; // Finish writes the true rate
            stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
            stream->codecpar->codec_id = AV_CODEC_ID_MJPEG;
            stream->codecpar->codec_tag = kMotionJpegTag;
            stream->codecpar->width = firstFrame.GetWidth();
            stream->codecpar->height = firstFrame.GetHeight();
            av_dict_set(&stream->metadata, "title", "Video #1", 0);
            if (avformat_write_header(m_muxer, nullptr) >= 0)
                return true;
        }
        // HasStream must turn false again: Finish may write a trailer only after a header that
        // succeeded.
        avformat_free_context(std::exchange(m_muxer, nullptr));
        return false;
    }

    bool Write(ByteSpan jpeg, int index)
    {
        const av::Owned<AVPacket> packet = av::ViewAsPacket(jpeg);
        // Timestamps count ticks of the time base, one per frame, so the rate can change later
        // without touching the packets.
        packet->pts = packet->dts = index;
        packet->duration = 1;
        packet->flags = AV_PKT_FLAG_KEY;
        return av_write_frame(m_muxer, packet.get()) >= 0;
    }

    bool Finish(uint32_t periodUs)
    {
        // Without a stream there is nothing to complete. Otherwise the trailer comes first,
        // because it also flushes the headers that PatchHeaders reads back from disk.
        const bool complete = !HasStream() || (av_write_trailer(m_muxer) >= 0 && PatchHeaders(periodUs));
        // The close stands left of && so that it runs even after a failure.
        return avio_closep(&m_file) >= 0 && complete;
    }

private:
    // The muxer wants the rate before the first frame, while a caller may only know it after the last.
    bool PatchHeaders(uint32_t periodUs)
    {
        // The zeros make a short read harmless: the searches below then find nothing.
        std::array<uint8_t, 256> head{};
        AVIOContext* reader = nullptr;
        if (avio_open(&reader, m_url.c_str(), AVIO_FLAG_READ) < 0)
            return false;
        avio_read(reader, head.data(), head.size());
        avio_closep(&reader);

        const size_t mainHeader = AsText(head).find("avih");
        const size_t streamHeader = AsText(head).find("vids");
        if (mainHeader == std::string_view::npos || streamHeader == std::string_view::npos)
            return false;
        // This offset counts from the chunk name "avih", past the name and the chunk size. The
        // next three count from "vids", the first field of the stream header.
        constexpr size_t kFramePeriodOffset = 8;
        constexpr size_t kScaleOffset = 20;
        constexpr size_t kRateOffset = 24;
        constexpr size_t kBufferSizeOffset = 36;
        Patch(mainHeader + kFramePeriodOffset, periodUs);
        Patch(streamHeader + kScaleOffset, periodUs);
        // Rate divided by scale gives frames per second: a period of 40,000 gives 1,000,000 /
        // 40,000 = 25.
        Patch(streamHeader + kRateOffset, kMicrosecondsPerSecond);
        Patch(streamHeader + kBufferSizeOffset, m_firstFrameSize);
        avio_flush(m_file);
        // The writes return nothing; a failure shows here, once the flush has pushed them out.
        return m_file->error == 0;
    }

    void Patch(size_t position, uint32_t value)
    {
        avio_seek(m_file, static_cast<int64_t>(position), SEEK_SET);
        avio_wl32(m_file, value);
    }

    std::string m_url;
    AVIOContext* m_file = nullptr;
    AVFormatContext* m_muxer = nullptr;
    uint32_t m_firstFrameSize = 0;
};

CQVAvi::CQVAvi()
{
    av::SilenceLog();
}

CQVAvi::~CQVAvi()
{
    Close();
}

bool CQVAvi::Open(const std::string& path, Mode mode)
{
    Close();
    if (mode != Mode::Write)
        return mode == Mode::Read && ReadHeader(path);
    auto writer = std::make_unique<Writer>();
    if (writer->Open(path))
        m_writer = std::move(writer);
    return m_writer != nullptr;
}

bool CQVAvi::ReadHeader(const std::string& path)
{
    AVFormatContext* demuxer = nullptr;
    if (avformat_open_input(&demuxer, ToFileUrl(path).c_str(), av_find_input_format("avi"), nullptr) < 0)
        return false;
    const std::span streams(demuxer->streams, demuxer->nb_streams);
    const auto video = std::ranges::find(streams, AVMEDIA_TYPE_VIDEO, [](const AVStream* s) { return s->codecpar->codec_type; });
    const bool isMotionJpeg = video != streams.end() && (*video)->codecpar->codec_tag == kMotionJpegTag;
    if (isMotionJpeg)
    {
        m_width = (*video)->codecpar->width;
        m_height = (*video)->codecpar->height;
        m_frameCount = static_cast<int>((*video)->nb_frames);
    }
    // This frees the streams that `video` points into, so they are read before it.
    avformat_close_input(&demuxer);
    return isMotionJpeg;
}

bool CQVAvi::WriteFrame(ByteSpan jpeg)
{
    if (!m_writer || jpeg.empty())
        return false;
    if (!m_writer->HasStream())
    {
        CQVJpeg first;
        if (!first.Load(jpeg) || !m_writer->StartStream(first))
            return false;
        m_width = first.GetWidth();
        m_height = first.GetHeight();
    }
    if (!m_writer->Write(jpeg, m_frameCount))
        return false;
    // Counted only after success, so a failed write leaves no gap in the timestamps.
    ++m_frameCount;
    return true;
}

bool CQVAvi::Close()
{
    // The header field has 32 bits, and a scale of 0 would give no valid rate, so a period of 0 or
    // less becomes 1.
    const bool complete =
        !m_writer || m_writer->Finish(static_cast<uint32_t>(std::clamp<int64_t>(m_framePeriodUs, 1, INT32_MAX)));
    m_writer.reset();
    m_width = 0;
    m_height = 0;
    m_frameCount = 0;
    return complete;
}
