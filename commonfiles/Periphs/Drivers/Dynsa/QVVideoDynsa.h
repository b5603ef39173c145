// The Dynsa streams: RTSP interleaved from "/snl/live/1/<STREAM_ID>", 1 s after each opening; the camera keeps its own
// settings. The device owns them; everything runs on the stream's thread.
#pragma once

#include "Periphs/Videos/VendorStream.h"

class CQVVideoDynsaStream : public CQVVideoRTSP
{
public:
    static constexpr uint16_t kRtspPort = 554;

    std::string GetRtspUrl() override { return "/snl/live/1/" + std::to_string(GetStreamId()); }
    uint32_t GetStreamDelay() const override { return kStreamDelay1s; }

protected:
    CQVVideoDynsaStream() : CQVVideoRTSP(RtspTransport::Interleaved) { SetPort(kRtspPort); }
};

class CQVVideoDynsaH264 final : public CQVVideoDynsaStream
{
public:
    std::string_view GetClassName() const override { return "CQVVideoDynsaH264"; }
};

class CQVVideoDynsaMJPEG final : public CQVVideoDynsaStream
{
public:
    std::string_view GetClassName() const override { return "CQVVideoDynsaMJPEG"; }
};
