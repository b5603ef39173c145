// Splitters: they cut a camera's continuous byte stream into whole frames, without decoding them. Reset one before its first
// Push. One thread resets and pushes; any thread may fetch frames. The lock covers the newest frame only and is a leaf.
//
// What cannot be a whole frame is dropped, and the splitter goes on with the next one: a frame that grows past
// kMaxSplitterBacklog, and a JPEG cut short. The drops are said in the stream's CQVBadInput, once an episode.
#pragma once

#include "System/QVBadInput.h"
#include "Video/Codecs/QVCodecBasic.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

// A frame that has not ended within this many bytes is dropped, and the search starts again at the next frame.
inline constexpr size_t kMaxSplitterBacklog = 0x1FFFFF;

class CQVStreamSplitter : public CQVDecoderBasic
{
public:
    // One push can complete several frames, and GetFrame only gives the last. A handler sees them all, in the pushing thread.
    using TFrameHandler = std::function<void(ByteSpan frame, uint32_t tag)>;
    void SetFrameHandler(TFrameHandler handler) { m_handler = std::move(handler); }

    // Where the drops are said: the stream's, which outlives the splitter's use of it. Until one is given, the splitter's own.
    void SetBadInput(CQVBadInput* badInput) { m_badInput = badInput ? badInput : &m_ownBadInput; }

    void Reset() override;

    // A frame carries the tag of the push that completed it.
    void Push(ByteSpan data, uint32_t tag = 0);

    [[nodiscard]] bool GetFrame(CQVBuffer& frame, TFrameCounter& counter, uint32_t* tag = nullptr) const;

    static constexpr std::string_view kOversized = "picture larger than 2 MiB";
    static constexpr std::string_view kTruncated = "truncated jpeg";

protected:
    explicit CQVStreamSplitter(const char* overflowWarning);

    struct TCut
    {
        std::string_view frame;        // empty when none is complete
        size_t consumed = 0;           // the next call's `stream` starts this much further on
        std::string_view dropped = {}; // what the consumed bytes held that could not be used
    };

    virtual TCut Parse(std::string_view stream) = 0;
    virtual void RestartParser() = 0; // the stream's bytes were dropped

private:
    void Publish(ByteSpan frame, uint32_t tag);

    const char* m_overflowWarning;
    CQVBadInput m_ownBadInput;
    CQVBadInput* m_badInput = &m_ownBadInput;
    TFrameHandler m_handler;
    bool m_started = false;
    std::string m_stream;

    mutable std::mutex m_mutex;
    CQVBuffer m_frame;
    uint32_t m_tag = 0;
};

// JPEG files in any framing: whatever lies between them, such as multipart headers, is dropped. A JPEG ends at its end of image;
// one that is cut short ends where the next one starts, or at the multipart delimiter that follows it, so that it costs no more
// than itself. A part's Content-Length only says where to look for that delimiter: a picture that runs past it and ends before
// the delimiter is whole.
class CQVDecoderMJPEG : public CQVStreamSplitter
{
public:
    CQVDecoderMJPEG() : CQVStreamSplitter("mjpeg buffer overflow") {}
    std::string_view GetClassName() const override { return "CQVDecoderMJPEG"; }

    void Reset() override;

private:
    enum class State
    {
        SeekStart,
        SkipHeaders, // by their lengths, because one may hold a thumbnail with its own end of image
        SeekEnd
    };
    enum class Headers
    {
        Incomplete,
        Skipped,
        Truncated
    };

    TCut Parse(std::string_view stream) override;
    void RestartParser() override;
    TCut SkipGap(std::string_view stream, size_t start);
    void ReadPartHeaders(std::string_view gap);
    Headers SkipHeaders(std::string_view stream);
    TCut SeekEnd(std::string_view stream);
    size_t FindPartEnd(std::string_view stream, size_t marker); // npos unless a delimiter comes before `marker`
    TCut DropTruncated(size_t end);

    State m_state = State::SeekStart;
    size_t m_position = 0;
    std::string m_delimiter;          // of a multipart stream, as its first part shows it; empty until then
    std::optional<size_t> m_partSize; // of the frame being cut, when its part gave a Content-Length
    size_t m_delimiterSearch = 0;     // where the search for the delimiter that ends it resumes
};

// The parts of an HTTP multipart stream, each from its start of image to the next boundary. The stream itself must name the
// boundary, in double quotes.
class CQVDecoderHTTPMXPEG : public CQVStreamSplitter
{
public:
    CQVDecoderHTTPMXPEG() : CQVStreamSplitter("mxpeg http buffer overflow") {}
    std::string_view GetClassName() const override { return "CQVDecoderHTTPMXPEG"; }

    void Reset() override;

private:
    enum class State
    {
        SeekBoundaryName,
        SeekStart,
        SeekDelimiter
    };

    TCut Parse(std::string_view stream) override;
    void RestartParser() override;
    bool ReadBoundaryName(std::string_view stream);

    State m_state = State::SeekBoundaryName;
    size_t m_position = 0;
    std::string m_delimiter;
};

// An MJPEG stream into which 12-byte "SDVR" headers are inserted. It is fed through Decode, and its frames have the tag 0.
class CQVDecoderSamsung : public CQVDecoderMJPEG
{
public:
    std::string_view GetClassName() const override { return "CQVDecoderSamsung"; }

    void Reset() override;
    bool Decode(ByteSpan data) override;

private:
    std::string m_pending;
};

class CQVDecoderVivotek6000 : public CQVDecoderMJPEG
{
public:
    std::string_view GetClassName() const override { return "CQVDecoderVivotek6000"; }
};
