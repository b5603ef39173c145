// All that the RTSP server knows of its streams: which URLs exist, who may see them, their descriptions and their frames.
// The server owns its source. The threads of several clients call it at the same time, so it guards itself; the calls about one
// session never overlap.
#pragma once

#include "System/Buffer/QVBuffer.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class WakeSource;

class CQVRTSPWrapper
{
public:
    virtual ~CQVRTSPWrapper() = default;

    // `url` is the request's; that of a SETUP ends with "&trackID=" and a number.
    virtual bool AcceptsURL(std::string_view url) = 0;

    // Whether the user exists with this password. Rights are asked apart, since a right password is no guess.
    virtual bool Authenticate(std::string_view url, std::string_view user, std::string_view password) = 0;

    // The password of a user who exists.
    virtual std::optional<std::string> GetPasswordForDigest(std::string_view url, std::string_view user) = 0;

    // Whether that user may view the stream.
    virtual bool MayView(std::string_view url, std::string_view user) = 0;

    // One session a medium, in track order; none on failure. An id is unique among the open ones. It may wait for a first frame,
    // with the waits of CQVThread, which end when the server stops.
    virtual std::vector<uint32_t> OpenSessions(std::string_view url, std::string_view user, std::string_view password) = 0;
    virtual void CloseSession(uint32_t id) = 0;

    // The next frame, without waiting. The timestamp counts in the clock of the session's "a=rtpmap" line (see RtpTime.h).
    // The bytes are the source's, and last until the session's next call.
    virtual bool ReadFrame(uint32_t id, ByteSpan& frame, uint32_t& timestamp) = 0;

    // When the frame that ReadFrame gave last happened, on a clock that all the sessions of a stream share, in 100 ns units since
    // 1601 (UTC): what the sender reports of its RTP time, so that a client lines up the tracks. With none, the sending stands
    // in.
    virtual std::optional<uint64_t> GetFrameClock(uint32_t /*id*/) { return std::nullopt; }

    // Takes a session of sound back to the frame that spans the instant (on the clock of GetFrameClock), or to the oldest that
    // the source still holds when that one has gone: its next ReadFrame gives that frame, and those after it again. False when
    // it cannot go back, and nothing changes then.
    virtual bool ReadFromInstant(uint32_t /*id*/, uint64_t /*instant*/) { return false; }

    // Whether the session's medium has paused, as a camera's sound may: then the other tracks of a client begin without it.
    virtual bool IsPaused(uint32_t /*id*/) { return false; }

    // What is notified when the session may have a new frame. With none, ReadFrame is tried every 10 ms.
    virtual const WakeSource* GetWakeSource(uint32_t id) = 0;

    // It chooses the packetiser (rtp_payload in QVRTPPacket.h). 0 for an unknown session.
    virtual uint8_t GetPayloadType(uint32_t id) = 0;

    // The SDP media section from its "m=" line on, each line ending with CR LF, without a control attribute. Empty for an unknown
    // session.
    virtual std::string GetSessionText(uint32_t id) = 0;
};
