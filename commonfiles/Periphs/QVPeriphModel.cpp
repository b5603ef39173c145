#include "Periphs/QVPeriphModel.h"

TDeviceModel DeriveModel(const TDeviceModel& parent, const TDeviceModelChanges& changes)
{
    TDeviceModel model = parent;
    model.type = changes.type;
    changes.name.ApplyTo(model.name);
    changes.testedFirmware.ApplyTo(model.testedFirmware);
    changes.channelCount.ApplyTo(model.channelCount);
    changes.streamCounts.ApplyTo(model.streamCounts);
    changes.displayModes.ApplyTo(model.displayModes);
    changes.rotations.ApplyTo(model.rotations);
    changes.firstStream.ApplyTo(model.firstStream);
    changes.secondStream.ApplyTo(model.secondStream);
    changes.audioIn.ApplyTo(model.audioIn);
    changes.audioOut.ApplyTo(model.audioOut);
    changes.ptz.ApplyTo(model.ptz);
    changes.io.ApplyTo(model.io);
    changes.sipAudio.ApplyTo(model.sipAudio);
    return model;
}

CQVPeriphModel::CQVPeriphModel(TDeviceModel model) : m_model(std::move(model))
{
    CQVPeriphBasic::BuildDescriptor(true);
}

CodecNames CQVPeriphModel::GetVideoCodecs(int stream) const
{
    CodecNames names;
    std::ranges::transform(GetStream(stream), std::back_inserter(names), &TVideoCodecModel::codec);
    return names;
}

TBitRates CQVPeriphModel::GetMaxBitRates(int stream, std::string_view codec) const
{
    const TVideoCodecCaps caps = Find(stream, codec);
    return {caps.maxBitRates, caps.maxBitRateRange};
}

TBitRates CQVPeriphModel::GetCbrBitRates(int stream, std::string_view codec) const
{
    const TVideoCodecCaps caps = Find(stream, codec);
    return {caps.cbrBitRates, caps.cbrBitRateRange};
}

TVideoCodecCaps CQVPeriphModel::Find(int stream, std::string_view codec) const
{
    const auto found = std::ranges::find(GetStream(stream), codec, &TVideoCodecModel::codec);
    return found == GetStream(stream).end() ? TVideoCodecCaps() : found->caps;
}
