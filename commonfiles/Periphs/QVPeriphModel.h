// A driver whose capabilities are data. A family derives one class from it, for its streams and requests, and describes each of
// its models in a TDeviceModel: a model that differs only in data is then one row of the family's table.
// A table row is a constant, for any thread; the device itself follows QVPeriphBasic.h.
#pragma once

#include "Periphs/QVPeriphBasic.h"

struct TVideoCodecModel
{
    std::string_view codec;
    TVideoCodecCaps caps = {}; // `supported` and `maxStreams` need not be set
};

struct TDeviceModel
{
    PeriphType type = 0;
    std::string name;
    std::string testedFirmware = {};
    int channelCount = 1;
    TStreamCounts streamCounts = {1, 1};
    TCapabilityList displayModes = {};
    TCapabilityList rotations = {};
    std::vector<TVideoCodecModel> firstStream = {};
    std::vector<TVideoCodecModel> secondStream = {};
    CodecNames audioIn = {};
    CodecNames audioOut = {};
    TPTZCaps ptz = {};
    TIOCaps io = {};
    bool sipAudio = false;
};

// The row of a family whose driver needs more than the model: the fields that the row fixes, in the shared shape, and the few of
// the family's own beside them. The family's Describe starts from `model` and fills in what follows from `extra`.
template <class Extra>
struct TModelRow
{
    TDeviceModel model;
    Extra extra = {};
};

class CQVPeriphModel : public CQVPeriphBasic
{
public:
    // A derived class that overrides one of these calls BuildDescriptor again in its own constructor.
    explicit CQVPeriphModel(TDeviceModel model);

    PeriphType GetTypeCode() const override { return m_model.type; }
    std::string GetDisplayName() const override { return m_model.name; }
    std::string GetTestedFirmware() const override { return m_model.testedFirmware; }
    int GetChannelCount() const override { return m_model.channelCount; }
    TStreamCounts GetStreamCounts() const override { return m_model.streamCounts; }
    TCapabilityList GetDisplayModes() const override { return m_model.displayModes; }
    TCapabilityList GetRotations() const override { return m_model.rotations; }
    CodecNames GetVideoCodecs(int stream) const override;
    TCapabilityList GetResolutions(int stream, std::string_view codec) const override { return Find(stream, codec).resolutions; }
    TCapabilityList GetQualities(int stream, std::string_view codec) const override { return Find(stream, codec).qualities; }
    TCapabilityList GetFrameRates(int stream, std::string_view codec) const override { return Find(stream, codec).frameRates; }
    bool HasGov(int stream, std::string_view codec) const override { return Find(stream, codec).gov; }
    TBitRates GetMaxBitRates(int stream, std::string_view codec) const override;
    BitRateControl HasVbrCbr(int stream, std::string_view codec) const override { return Find(stream, codec).vbrCbr; }
    TCapabilityList GetVbrQualities(int stream, std::string_view codec) const override
    {
        return Find(stream, codec).vbrQualities;
    }
    TBitRates GetCbrBitRates(int stream, std::string_view codec) const override;
    bool HasCbrPriority(int stream, std::string_view codec) const override { return Find(stream, codec).cbrPriority; }
    int HasAudioIn() const override { return m_model.audioIn.empty() ? 0 : 1; }
    CodecNames GetAudioInCodecs() const override { return m_model.audioIn; }
    int HasAudioOut() const override { return m_model.audioOut.empty() ? 0 : 1; }
    CodecNames GetAudioOutCodecs() const override { return m_model.audioOut; }
    TPTZCaps GetPTZCaps() const override { return m_model.ptz; }
    TIOCaps GetIOCounts() const override { return m_model.io; }
    bool HasSIPAudioIn() const override { return m_model.sipAudio; }
    bool HasSIPAudioOut() const override { return m_model.sipAudio; }

private:
    const std::vector<TVideoCodecModel>& GetStream(int stream) const
    {
        return stream > 0 ? m_model.secondStream : m_model.firstStream;
    }
    TVideoCodecCaps Find(int stream, std::string_view codec) const;

    const TDeviceModel m_model;
};
