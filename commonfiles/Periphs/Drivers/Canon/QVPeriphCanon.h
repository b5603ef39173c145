// The drivers of Canon cameras. One class speaks the vendor's HTTP interface for its four generations; a model is a row of data
// (CanonRows.cpp) that names its generation, its capabilities, its display modes and the forms of its settings request.
//
// Threads are as for CQVPeriphBasic. The path getters and the builders only read the device, so the threads of its streams and
// of its PTZ manager call them.
#pragma once

#include "Periphs/Drivers/Canon/CanonSettings.h"
#include "Periphs/QVPeriphModel.h"

enum class CanonGeneration
{
    Vendor,
    Cxx,
    Hxx,
    Mxx,
    Sxx
};

// How a model's sizes follow its display mode.
enum class CanonModeSizes
{
    None,
    S, // 47, 48 and 49
    M  // 48, and any other
};

// What a Canon model row holds beside its model. A row starts as a copy of its parent's, so what it does not set is inherited.
struct TCanonExtra
{
    std::string_view className;
    CanonGeneration generation = CanonGeneration::Vendor;
    int initialMode = CQVPeriphBasic::kNoDisplayMode;
    CanonModeSizes modeSizes = CanonModeSizes::None;
    bool rtspStreams = false;    // the M generation models that stream over RTSP as the H generation does
    bool sxxCbrBitRates = false; // 32 kbit/s, then the H list
    CanonStreamForm streamForm = CanonStreamForm::None;
    CanonVideoForm videoForm = CanonVideoForm::Cxx;
    bool listed = true; // a model rather than a base
};

// The model names the type code, name, tested firmware, display modes, sound, I/O and whether the camera pans, tilts and zooms;
// DescribeCanon, beside the rows in CanonRows.cpp, adds the streams and the PTZ modes of the generation.
using TCanonRow = TModelRow<TCanonExtra>;

TDeviceModel DescribeCanon(const TCanonRow& row);

class CQVPeriphCanon : public CQVPeriphModel
{
public:
    static constexpr std::string_view kName = "CQVPeriphCanon"; // the interface of the vendor's streams
    explicit CQVPeriphCanon(TCanonRow row);

    std::string_view GetClassName() const override { return m_extra.className; }

    TCapabilityList GetResolutions(int stream, std::string_view codec) const override;
    void BuildDescriptor(bool reset) override;

    // The vendor's paths and texts.
    std::string GetStreamPath(int stream, const TVideoSettings& settings) const;
    std::string GetControlPath() const { return "/-wvhttp-01-/control.cgi?"; }
    std::string GetCameraInfoPath() const { return "/-wvhttp-01-/GetCameraInfo"; }
    std::string GetAudioSendPath() const { return "/-wvaudio-01-/send?"; }
    std::string GetAudioRecvPath() const { return "/-wvaudio-01-/recv?"; }
    std::string GetExternalIOPath() const { return "/-wvhttp-01-/ExternalIO?"; }
    std::string BuildStreamSettingsParams(const TVideoSettings& first, const TVideoSettings* second) const;
    std::string BuildVideoSettingsParams(const TVideoSettings& first, const TVideoSettings* second) const;

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVAudioBasic* CreateAudio() override;
    bool OffersAudioIn() const override { return false; } // see CreateAudio
    CQVAudioSpeakerBasic* CreateAudioSpeaker() override;
    CQVModuleIOBasic* CreateModuleIO() override;
    CQVPTZBasic* CreatePTZ() override;

    std::string BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* video) const override;
    std::string BuildPtzGotoRequest(const CQVPTZPosition& preset, int speed, const CQVVideoBasic* video) const override;
    std::string BuildPtzPositionRequest(const CQVVideoBasic* video) const override;
    void ReadPtzPositionReply(std::string_view reply, CQVPTZPosition& preset) const override;

protected:
    void OnDisplayModeLoaded() override { BuildDescriptor(true); }

private:
    bool IsCxx() const { return m_extra.generation == CanonGeneration::Cxx; }
    bool StreamsOverRtsp() const;
    std::string GetConnectionId() const;
    std::string BuildCxxMove(const TPTZMove& move) const;

    const TCanonExtra m_extra;
};

// Reads "pan_current_value=", "tilt_current_value=" and "zoom_current_value=" lines; VALID once all three were there.
void ReadCanonPosition(std::string_view reply, CQVPTZPosition& preset);

const TCanonRow* FindCanonRow(std::string_view className);
const TCanonRow& GetCanonRow(std::string_view className); // one that the table holds: else it refuses, as it is built
const std::vector<TCanonRow>& GetCanonRows();
