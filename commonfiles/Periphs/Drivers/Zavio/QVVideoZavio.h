// The live video of the Zavio cameras and the NG models built on them. Each stream first writes the camera's parameters with an
// "admin" request and, unless the camera keeps its own settings, an "operator" request, both sent blind. CQVVideoZavio then reads
// MJPEG over HTTP; the RTSP classes read their codec over RTSP in HTTP, on the path that the driver gives for their kind. The
// classes differ only in the parameter names of their row.
//
// The device owns them; everything runs on the stream's thread.
#pragma once

#include "Periphs/Videos/VendorStream.h"

class IZavioPaths : public IRtspPaths
{
public:
    static constexpr std::string_view kName = "IZavioPaths";

    virtual std::string GetVideoPath() const = 0;
    virtual std::string GetAdminParamPath() const = 0;
    virtual std::string GetOperatorParamPath() const = 0;
};

enum class ZavioOperatorRequest
{
    None,
    MjpegCompression,
    Mpeg4RateControl,
    Mpeg4Quality,
    H264Quality
};

// What tells one Zavio stream class from another.
struct TZavioStyle
{
    std::string_view className;
    std::string_view networkPart; // sent even when the camera keeps its own settings
    std::string_view codecInfix;  // of the resolution and frame-rate names: ".MJPEG", ".MPEG4" or none
    bool sensorFlip = false;      // "ImageSource.I<n>.Sensor.Flip" in place of "Image.I<n>.Appearance.Flip"
    bool qualityInAdmin = false;  // MJPEG over RTSP, whose quality travels with the admin request
    ZavioOperatorRequest operatorRequest = ZavioOperatorRequest::None;
    int32_t streamId = 0;
    RtspPathKind pathKind = RtspPathKind::Main;
};

extern const TZavioStyle kZavioHttpStyle;
extern const TZavioStyle kZavioMpeg4Style;
extern const TZavioStyle kZavioMpeg4MgStyle;
extern const TZavioStyle kZavioH264Style;
extern const TZavioStyle kZavioMjpegStyle;

std::optional<TDeviceRequest> BuildZavioRequest(const TZavioStyle& style, const CQVVideoBasic& video, const IZavioPaths& paths,
                                                int index);

class CQVVideoZavio : public WithDevicePaths<CQVVideoHTTP, IZavioPaths>
{
public:
    CQVVideoZavio();

    std::string_view GetClassName() const override { return kZavioHttpStyle.className; }
    TPollingMode GetPollingMode() const override { return ThrottleAtSlowRates(); }

protected:
    TStreamRequest GetStreamRequest() override { return {GetPaths().GetVideoPath()}; }
    std::optional<TDeviceRequest> GetConfigRequest(int index) override
    {
        return BuildZavioRequest(kZavioHttpStyle, *this, GetPaths(), index);
    }
};

class CQVVideoZavioRTSP : public WithDevicePaths<CQVVideoRTSP, IZavioPaths>
{
public:
    explicit CQVVideoZavioRTSP(const TZavioStyle& style);

    std::string_view GetClassName() const override { return m_style.className; }

protected:
    std::string GetRtspUrl() override { return GetRtspPath(GetPaths(), m_style.pathKind); }
    std::optional<TDeviceRequest> GetConfigRequest(int index) override
    {
        return BuildZavioRequest(m_style, *this, GetPaths(), index);
    }

private:
    const TZavioStyle& m_style;
};
