// What the streams of the camera vendors share: how a frame rate from the slow range becomes a period, the waits that give a
// camera time to take in new encoder settings, and the way a stream reaches the paths and values that its driver supplies.
//
// A vendor stream takes its driver's interface once, in SetDevice, through WithDevicePaths. The device calls SetDevice while
// the stream is stopped; the stream's thread reads the interface afterwards, so it needs no lock.
#pragma once

#include "Periphs/QVPeriphBasic.h"
#include "Periphs/Videos/QVVideoHTTP.h"
#include "Periphs/Videos/QVVideoRTSP.h"

#include <optional>

// None below the slow range; from it on (FLUX - 100000) seconds, counted in 64 bits and capped at UINT32_MAX ms. The frame
// rate is stored signed and compared unsigned, so a negative code is a very long period.
std::optional<uint32_t> GetSlowRatePeriodMs(int32_t frameRate);

// The waits, in ms, from the last configuration request to the opening of the video, by how long a camera needs.
inline constexpr uint32_t kStreamDelay1s = 1000;
inline constexpr uint32_t kStreamDelay2s = 2000;
inline constexpr uint32_t kStreamDelay3s = 3000;
inline constexpr uint32_t kStreamDelay5s = 5000;
inline constexpr uint32_t kStreamDelay7s = 7000;

// Logged once a device, by WithDevicePaths, when the device lacks the interface that the stream needs.
void ReportMissingDevicePaths(const CQVFluxBasic& stream, std::string_view interfaceName);

// Base of a vendor stream whose driver implements `Paths`, an interface that names itself in `Paths::kName`. Without it the
// stream never connects.
template <class Base, class Paths>
class WithDevicePaths : public Base
{
public:
    using Base::Base;

    void SetDevice(CQVPeriphBasic* device) override
    {
        Base::SetDevice(device);
        m_paths = dynamic_cast<const Paths*>(device);
        m_reported = false;
    }

protected:
    bool HasDevicePaths() const { return m_paths != nullptr; }
    // Only once SetDevice was given a device that has them; Connect makes sure of it before any request is built.
    const Paths& GetPaths() const { return *m_paths; }

    bool Connect() override
    {
        if (!m_paths)
        {
            if (!std::exchange(m_reported, true))
                ReportMissingDevicePaths(*this, Paths::kName);
            return false;
        }
        return Base::Connect();
    }

private:
    const Paths* m_paths = nullptr;
    bool m_reported = false;
};

// Base of a vendor stream whose connection opens video only, whatever sound objects the device has.
template <class Base>
class VideoOnly : public Base
{
public:
    using Base::Base;

protected:
    bool Connect() override
    {
        if (!Base::Connect())
            return false;
        this->SetCarriesAudioIn(false);
        this->SetCarriesAudioOut(false);
        return true;
    }
};

// The RTSP paths that some drivers supply for their streams, one per kind of stream. The text goes out unchanged.
class IRtspPaths
{
public:
    static constexpr std::string_view kName = "IRtspPaths";

    virtual ~IRtspPaths() = default;
    virtual std::string GetRtspPathMain() const = 0;
    virtual std::string GetRtspPathMpeg4() const = 0;
    virtual std::string GetRtspPathH264() const = 0;
};

enum class RtspPathKind
{
    Main,
    Mpeg4,
    H264
};

std::string GetRtspPath(const IRtspPaths& paths, RtspPathKind kind);

// An RTSP stream that plays the path of its kind that the driver gives.
class CQVVideoRTSPDriverPath : public WithDevicePaths<CQVVideoRTSP, IRtspPaths>
{
public:
    std::string_view GetClassName() const override { return "CQVVideoRTSPDriverPath"; }

protected:
    CQVVideoRTSPDriverPath(RtspPathKind kind, RtspTransport transport, bool readReplies = false)
        : WithDevicePaths(transport, readReplies), m_kind(kind)
    {
    }

    std::string GetRtspUrl() override { return GetRtspPath(GetPaths(), m_kind); }

private:
    const RtspPathKind m_kind;
};
