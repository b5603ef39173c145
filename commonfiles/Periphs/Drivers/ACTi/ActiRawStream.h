// The vendor's raw stream port: a login packet of 128 bytes, then frames, each behind a 44-byte header. CQVVideoACTiMPEG4HTTP
// reads MPEG-4 from it; ActiFrameReader cuts the frames and serves any stream that speaks the same framing.
//
// Everything here belongs to the stream's thread.
#pragma once

#include "Periphs/DeviceHttp.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "System/QVTimeout.h"

#include <functional>

// The user name and the password, each padded with NULs to 64 bytes; 128 NULs when the device needs no password. None, after a
// log line, when either is longer than 64 bytes.
std::optional<CQVBuffer> BuildActiLoginPacket(const CQVPeriphBasic& device);

// A frame is the start code 00 00 01 B2, four bytes, the payload length + 32 in 32 bits little-endian, 32 bytes, then the
// payload. Bytes between frames are dropped; a frame is handed over once all of it is in, and what follows it is read on.
class ActiFrameReader
{
public:
    static constexpr size_t kHeaderSize = 44;
    static constexpr int64_t kLongestPayload = 8 * 1024 * 1024;

    using FrameHandler = std::function<void(ByteSpan payload)>;

    explicit ActiFrameReader(FrameHandler handler) : m_handler(std::move(handler)) {}

    void Feed(ByteSpan bytes);
    void Reset(); // for a new connection
    size_t GetPendingSize() const { return m_pending.GetSize(); }

private:
    bool TakeFrame(); // false when more bytes are needed

    const FrameHandler m_handler;
    CQVBuffer m_pending;
    bool m_reported = false; // a length out of bounds, once a connection
};

class CQVVideoACTiMPEG4HTTP : public CQVVideoBasic
{
public:
    static constexpr uint16_t kRawPort = 6002;
    static constexpr uint32_t kRetryMs = 1000;

    CQVVideoACTiMPEG4HTTP();

    std::string_view GetClassName() const override { return "CQVVideoACTiMPEG4HTTP"; }

protected:
    bool Connect() override;
    bool Disconnect() override;
    bool Process() override;

    virtual void OnFrame(ByteSpan payload);

private:
    enum class State
    {
        LoggingIn,
        Streaming
    };

    bool LogIn();
    void RetryLater();

    State m_state = State::LoggingIn;
    DeviceHttpClient m_client;
    ActiFrameReader m_reader;
    CQVBuffer m_read;
    CQVTimeout m_retry;
};
