// The Brickcom streams: one a codec, over RTSP tunnelled in HTTP with no keep-alive. Each opening first enables and sets the
// channel `c<STREAM_ID>` with one form POST, sent blind. The device owns them; everything runs on the stream's thread.
#pragma once

#include "Periphs/Videos/VendorStream.h"

enum class BrickcomCodec
{
    Mjpeg,
    Mpeg4,
    H264
};

class CQVVideoBrickcomStream : public CQVVideoRTSPDriverPath
{
public:
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;

protected:
    explicit CQVVideoBrickcomStream(BrickcomCodec codec);

private:
    std::string FrameRate() const;

    const BrickcomCodec m_codec;
};

class CQVVideoBrickcom final : public CQVVideoBrickcomStream
{
public:
    CQVVideoBrickcom() : CQVVideoBrickcomStream(BrickcomCodec::Mjpeg) {}
    std::string_view GetClassName() const override { return "CQVVideoBrickcom"; }
};

class CQVVideoBrickcomMPEG4 final : public CQVVideoBrickcomStream
{
public:
    CQVVideoBrickcomMPEG4() : CQVVideoBrickcomStream(BrickcomCodec::Mpeg4) {}
    std::string_view GetClassName() const override { return "CQVVideoBrickcomMPEG4"; }
};

class CQVVideoBrickcomH264 final : public CQVVideoBrickcomStream
{
public:
    CQVVideoBrickcomH264() : CQVVideoBrickcomStream(BrickcomCodec::H264) {}
    std::string_view GetClassName() const override { return "CQVVideoBrickcomH264"; }
};
