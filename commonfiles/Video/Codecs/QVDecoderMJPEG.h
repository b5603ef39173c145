// Splitters: they cut a camera's continuous byte stream into whole frames, without decoding them. Reset one before its first
// Push. One thread resets and pushes; any thread may fetch frames. The lock covers the newest frame only and is a leaf.
#pragma once

#include "Video/Codecs/QVCodecBasic.h"

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

// A stream that brings no frame within this many bytes is dropped, with a warning, and the search starts again.
inline constexpr size_t kMaxSplitterBacklog = 0x1FFFFF;

class CQVStreamSplitter : public CQVDecoderBasic
{
public:
    // One push can complete several frames, and GetFrame only gives the last. A handler sees them all, in the pushing thread.
    using TFrameHandler = std::function<void(ByteSpan frame, uint32_t tag)>;
    void SetFrameHandler(TFrameHandler handler) { m_handler = std::move(handler); }

    void Reset() override;

    // A frame carries the tag of the push that completed it. False when the stream had brought no frame within
    // kMaxSplitterBacklog bytes, so that its backlog was dropped: a caller that owns the connection may end it.
    bool Push(ByteSpan data, uint32_t tag = 0);

    [[nodiscard]] bool GetFrame(CQVBuffer& frame, TFrameCounter& counter, uint32_t* tag = nullptr) const;

protected:
    explicit CQVStreamSplitter(const char* overflowWarning) : m_overflowWarning(overflowWarning) {}

    struct TCut
    {
        std::string_view frame; // empty when none is complete
        size_t consumed = 0;    // the next call's `stream` starts this much further on
    };

    virtual TCut Parse(std::string_view stream) = 0;
    virtual void RestartParser() = 0; // the stream's bytes were dropped

private:
    void Publish(ByteSpan frame, uint32_t tag);

    const char* m_overflowWarning;
    TFrameHandler m_handler;
    bool m_started = false;
    std::string m_stream;

    mutable std::mutex m_mutex;
    CQVBuffer m_frame;
    uint32_t m_tag = 0;
};

// JPEG files in any framing: whatever lies between them, such as multipart headers, is dropped.
class CQVDecoderMJPEG : public CQVStreamSplitter
{
public:
    CQVDecoderMJPEG() : CQVStreamSplitter("mjpeg buffer overflow") {}
    std::string_view GetClassName() const override { return "CQVDecoderMJPEG"; }

private:
    enum class State
    {
        SeekStart,
        SkipHeaders, // by their lengths, because one may hold a thumbnail with its own end of image
        SeekEnd
    };

    TCut Parse(std::string_view stream) override;
    void RestartParser() override;
    bool SkipHeaders(std::string_view stream);

    State m_state = State::SeekStart;
    size_t m_position = 0;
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
