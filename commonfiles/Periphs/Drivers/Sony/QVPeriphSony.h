// The Sony cameras driven through their CGI interface. The vendor base gives the paths that the streams request and keeps the
// phase of a continuous move; each CGI generation builds its own PTZ texts. The models of a generation are rows (SonyModels.cpp).
//
// Threads are as for CQVPeriphBasic. The PTZ builders run on whichever thread asks for a move and share only the move phase,
// which is atomic; the PTZ manager's queue keeps the order of the requests.
#pragma once

#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/QVPeriphModel.h"

// The camera's own units of the pan, tilt and zoom ranges. The builders scale moves by three of them.
struct TSonyPtzRange
{
    int32_t panScale = 0;
    int32_t tiltScale = 0;
    int32_t zoomScale = 0;
};

class CQVPeriphSony : public CQVPeriphModel
{
public:
    static constexpr PeriphType kType = 0x01080000;
    static constexpr std::string_view kName = "CQVPeriphSony"; // the interface of the Sony streams

    ~CQVPeriphSony() override;

    std::string_view GetClassName() const override { return "CQVPeriphSony"; }

    // What the streams ask for. An empty path is a request that the generation does not have.
    virtual int GetCGIVersion() const { return 0; }
    virtual std::string GetPtzCommandPath() const { return {}; }
    virtual std::string GetPtzInquiryPath() const { return {}; }
    virtual std::string GetStreamPath() const { return {}; }
    virtual std::string GetSnapshotPath() const { return {}; }
    virtual std::string GetCameraSettingsPath() const { return {}; }
    virtual std::string GetImageSizeValue(std::string_view /*resolution*/) const { return {}; }
    virtual std::string FormatFrameRate(int32_t frameRate) const; // as the seventh generation's settings write it

protected:
    explicit CQVPeriphSony(TDeviceModel model, TSonyPtzRange range = {});

    const TSonyPtzRange& GetPtzRange() const { return m_range; }

    // A continuous move first stops the zoom, then drives pan and tilt: the phase says which comes next.
    enum class MovePhase
    {
        Zoom,
        PanTilt
    };
    using MoveText = std::function<std::string(const TPTZMove& move)>;
    // Answers the text of the phase in force, and moves to the other phase for the next request when the move asks for it.
    std::string StepContinuousMove(const TPTZMove& move, const MoveText& zoomText, const MoveText& panTiltText) const;
    // The continuous move of the named parameters, which the second generation and the universal driver share.
    std::string BuildNamedContinuousMove(const TPTZMove& move) const;

    // The width and height of the first stream object, or 0 by 0 when there is none.
    TResolution GetFirstStreamResolution() const;

private:
    const TSonyPtzRange m_range;
    mutable std::atomic<MovePhase> m_movePhase{MovePhase::Zoom};
};

// The first CGI generation: MJPEG over HTTP, and PTZ as VISCA bytes written in hexadecimal.
class CQVPeriphSony_V1 : public CQVPeriphSony
{
public:
    explicit CQVPeriphSony_V1(TDeviceModel model, TSonyPtzRange range = {});

    std::string_view GetClassName() const override { return "CQVPeriphSony_V1"; }

    int GetCGIVersion() const override { return 1; }
    std::string GetPtzCommandPath() const override { return "/command/ptzf.cgi?"; }
    std::string GetPtzInquiryPath() const override { return "/command/visca-inquiry.cgi?"; }
    std::string GetStreamPath() const override { return "/image?"; }
    std::string GetSnapshotPath() const override { return "/oneshotimage.jpg"; }
    std::string GetCameraSettingsPath() const override { return "/command/camera.cgi?"; }
    std::string GetImageSizeValue(std::string_view resolution) const override;

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;

    std::string BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* video) const override;
    std::string BuildPtzGotoRequest(const CQVPTZPosition& preset, int speed, const CQVVideoBasic* video) const override;
};

// The second CGI generation: named PTZ parameters, and a position that can be read back.
class CQVPeriphSony_V2 : public CQVPeriphSony_V1
{
public:
    explicit CQVPeriphSony_V2(TDeviceModel model, TSonyPtzRange range = {});

    std::string_view GetClassName() const override { return "CQVPeriphSony_V2"; }

    int GetCGIVersion() const override { return 2; }
    std::string GetPtzInquiryPath() const override { return "/command/inquiry.cgi?"; }

    std::string BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* video) const override;
    std::string BuildPtzGotoRequest(const CQVPTZPosition& preset, int speed, const CQVVideoBasic* video) const override;
    std::string BuildPtzPositionRequest(const CQVVideoBasic* video) const override;
    void ReadPtzPositionReply(std::string_view reply, CQVPTZPosition& position) const override;
};

// "AbsolutePTZF=" and three fields of four hexadecimal digits, each ended by a comma, read high byte first. A field of another
// length is not read. Answers how many of the three were read, and hands each to `store` (0 pan, 1 tilt, 2 zoom).
int ReadSonyAbsolutePosition(std::string_view reply, const std::function<void(int field, uint16_t word)>& store);
