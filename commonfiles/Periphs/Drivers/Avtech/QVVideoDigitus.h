// The streams of the AVTECH family (Digitus): one a codec, over RTSP tunnelled in HTTP. Each opening first sets the stream format
// and, unless the camera keeps its own settings, the encoder of its key group, with one GET sent blind. The device owns them;
// everything runs on the stream's thread.
#pragma once

#include "Periphs/Drivers/Avtech/QVPeriphAvtech.h"
#include "Periphs/Videos/VendorStream.h"

enum class DigitusCodec
{
    Mjpeg,
    Mpeg4,
    H264
};

class CQVVideoDigitusStream : public WithDevicePaths<CQVVideoRTSP, IAvtechPaths>
{
public:
    static constexpr uint16_t kRtspPort = 554;

    std::string GetRtspUrl() override; // the sound's variant when the device has an audio-in object
    std::optional<TDeviceRequest> GetConfigRequest(int index) override;

protected:
    explicit CQVVideoDigitusStream(DigitusCodec codec);

private:
    const DigitusCodec m_codec;
};

class CQVVideoDigitus final : public CQVVideoDigitusStream
{
public:
    CQVVideoDigitus() : CQVVideoDigitusStream(DigitusCodec::Mjpeg) {}
    std::string_view GetClassName() const override { return "CQVVideoDigitus"; }
};

class CQVVideoDigitusMPEG4 final : public CQVVideoDigitusStream
{
public:
    CQVVideoDigitusMPEG4() : CQVVideoDigitusStream(DigitusCodec::Mpeg4) {}
    std::string_view GetClassName() const override { return "CQVVideoDigitusMPEG4"; }
};

class CQVVideoDigitusH264 final : public CQVVideoDigitusStream
{
public:
    CQVVideoDigitusH264() : CQVVideoDigitusStream(DigitusCodec::H264) {}
    std::string_view GetClassName() const override { return "CQVVideoDigitusH264"; }
};
