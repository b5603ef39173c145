// Why the last attempt to reach a device gave nothing usable, for the operator: a code that the windows put into words in their
// own language, and a detail that they show as it came (a status line, the name of a codec). Plain data.
// A value with no thread of its own: a stream hands copies to the threads that show it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class LinkFault : uint8_t
{
    None, // nothing is known against the last attempt
    UnknownHost,
    Refused,               // nothing listens on the port
    NoRoute,               // no way to the host's network or to the host
    TimedOut,              // no answer in time: to the connection, or to what was asked on it
    Unauthorized,          // the user name or the password was refused; the detail is the status
    Refusal,               // any other answer that is not a success; the detail is the status
    Closed,                // the device ended the connection
    NoVideoTrack,          // the description offers no video
    UnsupportedCodec,      // the only video is in a codec that cannot be recorded; the detail is its name
    NoAudioTrack,          // an audio object's feed offers no sound
    UnsupportedAudioCodec, // an audio object's feed offers sound in a codec that cannot be recorded; the detail is its name
    UnsupportedAudioRate,  // the codec is known, but not at the rate of the feed; the detail names both
    BadAnswer,             // an answer that cannot be used as it stands (a header too large, a description without valid media)
    Malformed,             // an answer that does not read as the protocol's
    AwaitingFirstPicture,  // open, but a camera that sends pictures only when it takes one has sent none yet: no failure
    AwaitingWholePicture   // receiving, but an MxPEG camera's frames have not yet made a whole picture, so nothing can be seen
};

struct TLinkFault
{
    LinkFault code = LinkFault::None;
    std::string detail = {};

    bool operator==(const TLinkFault&) const = default;
};

// In the current language, as the windows, the web front and the journal show it: "codec vidéo non enregistrable : H.265".
// Empty for LinkFault::None.
std::string DescribeLinkFault(const TLinkFault& fault);

// In the words of the diagnostic log, which are English: "unsupported video codec".
std::string_view GetLinkFaultName(LinkFault code);

// True when the device answered and turned the attempt down (a login refused, a 4xx status, nothing that can be recorded):
// asking it sooner would only bring the same answer. A 5xx status is a device that is not ready yet, as one that does not
// answer at all.
bool IsRefusedByAnswer(const TLinkFault& fault);

// The errno of a connection that failed; None for a reason that the operator can do nothing about.
LinkFault ClassifyConnectError(int error);

// The status of an answer, such as "RTSP/1.0 404 Not Found", "SIP/2.0 486 Busy Here" or "HTTP/1.1 401 Unauthorized" in its first
// line, with the code and the peer's words as the detail ("404 Not Found"); None for a success or a text that has no status line.
TLinkFault ClassifyStatusLine(std::string_view reply);
