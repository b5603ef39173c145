// The drivers of AXIS cameras, video servers and I/O devices. One class speaks the vendor's HTTP interface for every firmware
// generation; a model is a row of data (AXISRows.cpp) that names its generation, its capabilities and, for a server, the row
// of its channels. Only a few models add code: the multi-view, multi-sensor and detecting drivers, and the P7214's channels.
//
// Threads are as for CQVPeriphBasic. The path getters and request builders only read the device, so the threads of its streams
// and of its PTZ manager call them.
#pragma once

#include "Periphs/QVPeriphModel.h"

enum class AxisGeneration : int32_t
{
    Vendor = 0, // the bare vendor base: no stream path
    V2 = 2,
    V3 = 3,
    V4 = 4,
    V5 = 5
};

// The I/O modules of the models that have one of their own; the others get their generation's.
enum class AxisModuleIO
{
    Generation,
    A8004,
    A8105,
    M1031,
    M1054
};

enum class AxisChannelKind
{
    None,
    UsesServerAddress,
    OwnAddress // the Q7401 family
};

// The class that the factory makes for a row.
enum class AxisDriver
{
    Base,      // a generation base: not in the factory
    Plain,     // CQVPeriphAXIS
    Detecting, // CQVPeriphAXIS_Universal with the row's identity
    MultiView,
    MultiSensor
};

// What an AXIS model row holds beside its model. A row starts as a copy of its parent's, so a field that it does not set is
// inherited. The model names the type code, name, firmware, channels, sound, PTZ and I/O, and the generation's rotations;
// DescribeAxis, beside the rows in AXISRows.cpp, adds the streams, each of `codecs` at `sizes` as the generation offers it.
struct TAxisExtra
{
    std::string_view className;
    AxisGeneration generation = AxisGeneration::Vendor;
    CodecNames codecs = {kCodecMJPEG};
    TCapabilityList sizes = {};
    int audioInCount = -1; // -1: 1 when there is an audio-in codec
    AxisModuleIO moduleIO = AxisModuleIO::Generation;
    std::string_view pathSuffix = {}; // after every stream and PTZ path
    std::string_view paramUpdateQuery = {};
    AxisChannelKind channel = AxisChannelKind::None;
    std::string_view channelClass = {}; // the row of a video server's channels
    bool serverKeepsNoAddress = false;  // a server whose channels have their own
    bool p7214AudioChannels = false;    // only its first two channels hear
    AxisDriver driver = AxisDriver::Plain;
    bool asTemplate = false; // the factory gives the universal driver with this row's capabilities

    bool IsServer() const { return !channelClass.empty(); }
};

using TAxisRow = TModelRow<TAxisExtra>;

// The PTZ modes of every generation, until a row says otherwise; the axes are the model's own.
inline constexpr TPTZCaps kAxisPtzModes{
    .relative = true, .continuous = true, .absolute = true, .preposition = true, .center = true};

TCapabilityList GetAxisRotations(AxisGeneration generation);
TDeviceModel DescribeAxis(const TAxisRow& row);

class CQVPeriphAXIS : public CQVPeriphModel
{
public:
    static constexpr std::string_view kName = "CQVPeriphAXIS"; // the interface of the vendor's streams
    explicit CQVPeriphAXIS(TAxisRow row);

    std::string_view GetClassName() const override { return m_row.extra.className; }
    const TAxisRow& GetRow() const { return m_row; }

    int HasAudioIn() const override;
    TCapabilityList GetAudioInBitRates(std::string_view codec) const override;
    TCapabilityList GetAudioOutBitRates(std::string_view codec) const override;

    // The vendor's paths, each ending where the caller appends its query.
    int GetApiGeneration() const { return static_cast<int>(m_row.extra.generation); }
    std::string GetParamPath() const { return "/axis-cgi/admin/param.cgi?"; }
    std::string GetParamUpdateQuery() const;
    std::string GetPtzPath() const;
    std::string GetPtzConfigPath() const { return "/axis-cgi/com/ptzconfig.cgi?"; }
    std::string GetMjpegPath() const;
    std::string GetMpeg4Path() const;
    std::string GetAuxPath() const { return {}; }
    std::string GetJpegPath() const;
    std::string GetInputPath() const { return "/axis-cgi/io/input.cgi?"; }
    std::string GetOutputPath() const { return "/axis-cgi/io/output.cgi?"; }
    std::string GetLightControlPath() const { return "/axis-cgi/io/lightcontrol.cgi?"; }

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
    CQVAudioBasic* CreateAudio() override;
    bool OffersAudioIn() const override;
    CQVAudioSpeakerBasic* CreateAudioSpeaker() override;
    CQVModuleIOBasic* CreateModuleIO() override;
    CQVPTZBasic* CreatePTZ() override;
    CQVPeriphBasic* CreateChild(int channel) override;

    std::string BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* video) const override;
    std::string BuildPtzGotoRequest(const CQVPTZPosition& preset, int speed, const CQVVideoBasic* video) const override;
    std::string BuildPtzSetPresetRequest(const CQVPTZPosition& preset) const override;
    std::string BuildPtzRemovePresetRequest(const CQVPTZPosition& preset) const override;
    std::string BuildPtzPositionRequest(const CQVVideoBasic* video) const override;
    void ReadPtzPositionReply(std::string_view reply, CQVPTZPosition& preset) const override;

    // "&camera=N&" for the camera that a request aims at, or nothing.
    std::string GetCameraSelector(const CQVVideoBasic* video) const;

protected:
    // For a model server's CreateChild; answers the new channel, already in the child list.
    CQVPeriphAXIS* AddChannel(std::unique_ptr<CQVPeriphAXIS> child, int channel);

private:
    bool HasPtzBuilders() const { return m_row.extra.generation >= AxisGeneration::V2; }
    std::string BuildServerPresetRequest(std::string_view action, const CQVPTZPosition& preset) const;

    const TAxisRow m_row;
};

// The detecting drivers. Their capabilities are what the descriptor holds, so a rebuild keeps what was detected or loaded.
class CQVPeriphAXIS_Universal : public CQVPeriphAXIS
{
public:
    static constexpr PeriphType kType = 0x01010074;
    static constexpr std::string_view kFamilyName = "AXIS (VAPIX V3.0)";

    CQVPeriphAXIS_Universal();
    explicit CQVPeriphAXIS_Universal(TAxisRow row); // a model that fixes its identity and its I/O
    ~CQVPeriphAXIS_Universal() override;

    std::string GetDisplayName() const override;
    int GetChannelCount() const override { return GetDescriptor().video.channelCount; }
    TCapabilityList GetRotations() const override { return GetDescriptor().video.rotations; }
    CodecNames GetVideoCodecs(int stream) const override;
    TCapabilityList GetResolutions(int stream, std::string_view codec) const override;
    int HasAudioIn() const override { return GetDescriptor().audioIn.channelCount; }
    CodecNames GetAudioInCodecs() const override;
    int HasAudioOut() const override { return GetDescriptor().audioOut.channelCount; }
    CodecNames GetAudioOutCodecs() const override;
    TPTZCaps GetPTZCaps() const override;
    TIOCaps GetIOCounts() const override;

    // Blocks for up to 10 s a query. A failure returns false and leaves the device exactly as it was.
    bool AutoDetect() override;

private:
    const bool m_fixedIdentity;
};

class CQVPeriphAXIS_ServeurUniversal : public CQVPeriphAXIS_Universal
{
public:
    static constexpr PeriphType kType = 0x0201001a;

    CQVPeriphAXIS_ServeurUniversal();
    ~CQVPeriphAXIS_ServeurUniversal() override;

    CQVVideoBasic* CreateVideo(std::string_view /*codec*/, int /*listIndex*/) override { return nullptr; }
    CQVPeriphBasic* CreateChild(int channel) override; // none before a detection
};

// The model rows, by class name: null for a name that has none, or (Get) the row that the caller knows is there.
const TAxisRow* FindAxisRow(std::string_view className);
const TAxisRow& GetAxisRow(std::string_view className); // one that the table holds: else it refuses, as it is built
const std::vector<TAxisRow>& GetAxisRows();
std::unique_ptr<CQVPeriphAXIS> MakeAxisDevice(const TAxisRow& row); // of the row's own class
