// What one device model can do. Every device embeds one; the catalogue and the pages keep copies. A value without a lock.
// Stream index 0 is a channel's first stream and 1 its second; any other index counts as the nearer of the two.
// No thread of its own: its device changes it only while stopped, and each copy belongs to its holder's thread.
#pragma once

#include "Periphs/Capabilities/CapabilityList.h"
#include "Periphs/Capabilities/ValueTables.h"
#include "System/Buffer/QVBuffer.h"
#include "System/QVObject.h"

class SettingsArchive;

class CQVConfigFile;

struct TPeriphIdentity
{
    PeriphType type = 0;
    std::string name;
    std::string testedFirmware;
};

enum class BitRateControl : int32_t
{
    None,
    Switchable,
    VariableOnly,
    ConstantOnly
};

struct TVideoCodecCaps
{
    bool supported = false;
    int32_t maxStreams = 0; // that may use this codec at once
    TCapabilityList resolutions = {};
    TCapabilityList qualities = {};
    TCapabilityList frameRates = {};
    bool gov = false;
    TCapabilityList maxBitRates = {}; // kbit/s
    TValueRange maxBitRateRange = {};
    BitRateControl vbrCbr = BitRateControl::None;
    TCapabilityList vbrQualities = {};
    TCapabilityList cbrBitRates = {};
    TValueRange cbrBitRateRange = {};
    bool cbrPriority = false;

    bool operator==(const TVideoCodecCaps&) const = default;
};

inline constexpr std::array kVideoCodecs{kCodecMJPEG, kCodecMPEG4, kCodecH264, kCodecMxPEG};
inline constexpr std::array kAudioCodecs{kCodecPCM, kCodecG711Mu, kCodecG711A, kCodecG726};

struct TVideoCaps
{
    static constexpr size_t kSlots = 3; // the third is reserved: stored, never used

    int32_t channelCount = 0;
    int32_t streamCount = 0;
    TCapabilityList displayModes;
    TCapabilityList rotations;
    std::array<std::array<TVideoCodecCaps, kSlots>, kVideoCodecs.size()> codecs;
    TVideoCodecCaps spare; // stands for any other codec name

    bool operator==(const TVideoCaps&) const = default;
};

// The video capabilities as the XML form carries them. They pass from LoadXML to SaveXML, and nothing else reads them.
struct TVideoCapsXML
{
    struct TCodec
    {
        TVideoCodecCaps caps;
        std::vector<std::string> resolutions;
    };

    int32_t channelCount = 0;
    int32_t maxStreamCount = 0;
    std::vector<std::string> displayModes;
    TCapabilityList rotations;
    std::array<std::array<TCodec, 2>, 5> codecs; // mjpeg, mxpeg, mpeg4, h264, h265; then by stream
};

struct TAudioCodecCaps
{
    bool supported = false;
    TCapabilityList sampleRates; // Hz
    TCapabilityList bitRates;    // bit/s

    bool operator==(const TAudioCodecCaps&) const = default;
};

struct TAudioCaps
{
    int32_t channelCount = 0;
    std::array<TAudioCodecCaps, kAudioCodecs.size()> codecs;
    TAudioCodecCaps spare;

    bool operator==(const TAudioCaps&) const = default;
};

struct TPTZCaps
{
    bool panTilt = false;
    bool zoom = false;
    bool relative = false;
    bool continuous = false;
    bool absolute = false;
    bool preposition = false; // presets are kept in the camera
    bool center = false;

    bool operator==(const TPTZCaps&) const = default;
};

struct TIOCaps
{
    int32_t inputs = 0;
    int32_t outputs = 0;
    int32_t configurable = 0;
    int32_t analogInputs = 0;
    int32_t analogOutputs = 0;

    bool operator==(const TIOCaps&) const = default;
};

TVideoCodecCaps& FindVideoCodecCaps(TVideoCaps& video, int stream, std::string_view codec);
const TVideoCodecCaps& FindVideoCodecCaps(const TVideoCaps& video, int stream, std::string_view codec);
TAudioCodecCaps& FindAudioCodecCaps(TAudioCaps& audio, std::string_view codec);
const TAudioCodecCaps& FindAudioCodecCaps(const TAudioCaps& audio, std::string_view codec);

class CQVPeriphDescriptor : public CQVObject
{
public:
    static constexpr size_t kBlobSize = 12060;

    TPeriphIdentity identity;
    TVideoCaps video;
    TVideoCapsXML videoXML;
    TAudioCaps audioIn;
    TAudioCaps audioOut;
    TPTZCaps ptz;
    TIOCaps io;
    bool sipAudioIn = false;
    bool sipAudioOut = false;

    std::string_view GetClassName() const override { return "CQVPeriphDescriptor"; }

    // Both leave the identity and the XML form alone.
    void Reset();
    void CopyCapabilities(const CQVPeriphDescriptor& other);

    bool HasVideo(int stream) const;
    bool HasVideoCodec(int stream, std::string_view codec) const;
    bool HasDisplayModes() const;
    bool HasRotations() const;
    bool HasResolutions(int stream, std::string_view codec) const;
    bool HasQualities(int stream, std::string_view codec) const;
    bool HasFrameRates(int stream, std::string_view codec) const;
    bool HasGov(int stream, std::string_view codec) const;
    bool HasMaxBitRates(int stream, std::string_view codec) const;
    BitRateControl HasVbrCbr(int stream, std::string_view codec) const;
    bool HasVbrQualities(int stream, std::string_view codec) const;
    bool HasCbrBitRates(int stream, std::string_view codec) const;
    bool HasCbrPriority(int stream, std::string_view codec) const;

    bool HasAudioIn() const;
    bool HasAudioOut() const;
    bool HasAudioInCodec(std::string_view codec) const;
    bool HasAudioOutCodec(std::string_view codec) const;
    bool HasAudioInSampleRates(std::string_view codec) const;
    bool HasAudioInBitRates(std::string_view codec) const;
    bool HasAudioOutSampleRates(std::string_view codec) const;
    bool HasAudioOutBitRates(std::string_view codec) const;

    bool HasPTZ() const { return ptz.panTilt || ptz.zoom; }
    bool HasIO() const;
    bool HasSIPAudio() const { return sipAudioIn || sipAudioOut; }

    // docs/formats/devices.md has both forms. A blob that is cut short gives its whole blocks; false when it has no version.
    void SaveBlob(CQVBuffer& blob) const; // appends
    bool LoadBlob(ByteSpan blob);
    void SaveXML(CQVConfigFile& file) const;
    void LoadXML(CQVConfigFile& file);
    // The tree keeps the blob under "DESCRIPTOR", the XML copy its elements.
    void Exchange(SettingsArchive& archive);
};
