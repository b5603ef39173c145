// The Pelco cameras, and their stream: before the RTSP session of the first stream, one SOAP document to the camera's
// StreamConfiguration service stores the encoder settings of both streams; any reply lets the stream go on. The settings elements
// of the models are not known here, so every Pelco camera keeps its own settings and the document never goes to a real one.
// QVPeriphBasic.h has the owner and the threads; the stream's exchange runs on its own thread.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"
#include "Periphs/Videos/VendorStream.h"

class IPelcoPaths
{
public:
    static constexpr std::string_view kName = "IPelcoPaths";

    virtual ~IPelcoPaths() = default;
    virtual std::string GetRtspPath() const = 0;
    virtual std::string GetStreamSettingsXml(const TVideoSettings& settings) const = 0; // inserted unchanged
};

class CQVVideoPelco : public WithDevicePaths<CQVVideoRTSP, IPelcoPaths>
{
public:
    static constexpr std::string_view kServiceUrn = "urn:schemas-pelco-com:service:StreamConfiguration:1";
    static constexpr std::string_view kClientId = "uuid:5d3c9a41-7b2e-4f18-a6c0-93e1b4d27f65"; // ours, the same in every document

    CQVVideoPelco();

    std::string_view GetClassName() const override { return "CQVVideoPelco"; }

    std::string BuildSettingsDocument() const;

protected:
    bool Connect() override;
    bool Process() override;
    std::string GetRtspUrl() override { return GetPaths().GetRtspPath() + std::to_string(GetStreamId()); }
    uint32_t GetStreamDelay() const override { return kStreamDelay5s; }

private:
    bool SendStreamSettings();
    bool ReadSettingsReply();

    bool m_settingsSent = false;
    CQVBuffer m_reply;
};

class CQVPeriphPelco : public CQVPeriphVendorModel, public IPelcoPaths
{
public:
    explicit CQVPeriphPelco(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

    std::string_view GetClassName() const override { return "CQVPeriphPelco"; }

    void ValidateSettings() override;
    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;

    std::string GetRtspPath() const override { return "/stream"; }
    std::string GetStreamSettingsXml(const TVideoSettings& /*settings*/) const override { return {}; }
};
