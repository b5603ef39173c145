/*
 * Answers a driver's capability queries by looking codecs up in the constant tables of its model.
 */
#include "Periphs/QVPeriphModel.h"

CQVPeriphModel::CQVPeriphModel(TDeviceModel model) : m_model(std::move(model))
{
    // Virtual calls made during construction stop at this class, so the descriptor is built from
    // the answers given here.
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

// A codec that the stream does not list yields default capabilities, not an error.
TVideoCodecCaps CQVPeriphModel::Find(int stream, std::string_view codec) const
{
    const auto found = std::ranges::find(GetStream(stream), codec, &TVideoCodecModel::codec);
    return found == GetStream(stream).end() ? TVideoCodecCaps() : found->caps;
}
