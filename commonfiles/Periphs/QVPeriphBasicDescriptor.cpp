#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/QVPeriphBasic.h"

namespace
{

TCapabilityList GetUsualBitRates(std::string_view codec)
{
    if (codec == kCodecPCM)
        return {128000};
    if (codec == kCodecG711Mu || codec == kCodecG711A)
        return {64000};
    if (codec == kCodecG726)
        return {32000, 24000, 16000};
    return {};
}

// An operation that answers nothing leaves what is there.
void Take(TCapabilityList& list, const TCapabilityList& answer, void (*sort)(TCapabilityList&) = nullptr)
{
    if (!IsCapabilityListEmpty(answer))
        list = answer;
    if (sort)
        sort(list);
}

void Take(TCapabilityList& list, TValueRange& range, const TBitRates& answer)
{
    Take(list, answer.values, SortCapabilityValues);
    if (answer.range != TValueRange())
        range = answer.range;
}

void Take(TAudioCodecCaps& entry, const TCapabilityList& sampleRates, const TCapabilityList& bitRates)
{
    entry.supported = true;
    Take(entry.sampleRates, sampleRates, SortCapabilityValues);
    Take(entry.bitRates, bitRates, SortCapabilityValues);
}

} // namespace

TCapabilityList CQVPeriphBasic::GetAudioInSampleRates(std::string_view /*codec*/) const
{
    return {8000};
}

TCapabilityList CQVPeriphBasic::GetAudioInBitRates(std::string_view codec) const
{
    return GetUsualBitRates(codec);
}

TCapabilityList CQVPeriphBasic::GetAudioOutSampleRates(std::string_view /*codec*/) const
{
    return {8000};
}

TCapabilityList CQVPeriphBasic::GetAudioOutBitRates(std::string_view codec) const
{
    return GetUsualBitRates(codec);
}

void CQVPeriphBasic::BuildDescriptor(bool reset)
{
    if (reset)
        m_descriptor.Reset();
    m_descriptor.identity = {GetTypeCode(), GetDisplayName(), GetTestedFirmware()};
    m_descriptor.video.channelCount = GetChannelCount();
    m_descriptor.video.streamCount = GetStreamCounts().streams;
    Take(m_descriptor.video.displayModes, GetDisplayModes());
    Take(m_descriptor.video.rotations, GetRotations());
    for (const int stream : {0, 1})
    {
        for (const std::string_view codec : GetVideoCodecs(stream))
            DescribeVideoCodec(stream, codec);
    }
    DescribeAudio();
    m_descriptor.ptz = GetPTZCaps();
    m_descriptor.io = GetIOCounts();
    m_descriptor.sipAudioIn = HasSIPAudioIn();
    m_descriptor.sipAudioOut = HasSIPAudioOut();
}

void CQVPeriphBasic::DescribeVideoCodec(int stream, std::string_view codec)
{
    TVideoCodecCaps& entry = FindVideoCodecCaps(m_descriptor.video, stream, codec);
    entry.supported = true;
    entry.maxStreams = GetStreamCounts().perCodec;
    Take(entry.resolutions, GetResolutions(stream, codec), SortResolutions);
    Take(entry.qualities, GetQualities(stream, codec));
    Take(entry.frameRates, GetFrameRates(stream, codec), SortCapabilityValues);
    entry.gov = HasGov(stream, codec);
    Take(entry.maxBitRates, entry.maxBitRateRange, GetMaxBitRates(stream, codec));
    entry.vbrCbr = HasVbrCbr(stream, codec);
    Take(entry.vbrQualities, GetVbrQualities(stream, codec));
    Take(entry.cbrBitRates, entry.cbrBitRateRange, GetCbrBitRates(stream, codec));
    entry.cbrPriority = HasCbrPriority(stream, codec);
}

void CQVPeriphBasic::DescribeAudio()
{
    m_descriptor.audioIn.channelCount = HasAudioIn();
    for (const std::string_view codec : GetAudioInCodecs())
        Take(FindAudioCodecCaps(m_descriptor.audioIn, codec), GetAudioInSampleRates(codec), GetAudioInBitRates(codec));
    m_descriptor.audioOut.channelCount = HasAudioOut();
    for (const std::string_view codec : GetAudioOutCodecs())
        Take(FindAudioCodecCaps(m_descriptor.audioOut, codec), GetAudioOutSampleRates(codec), GetAudioOutBitRates(codec));
}
