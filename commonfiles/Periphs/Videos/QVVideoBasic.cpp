#include "Periphs/Videos/QVVideoBasic.h"

#include "Bubble/Typed/QVBubbleImage.h"
#include "Bubble/Typed/QVBubbleVideo.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/QVPeriphBasic.h"

CQVVideoBasic::CQVVideoBasic() : CQVFluxBasic(FluxKind::Video)
{
    SetStored(true);
}

void CQVVideoBasic::SetDevice(CQVPeriphBasic* device)
{
    CQVFluxBasic::SetDevice(device);
    if (device)
        SetName("Video " + device->GetTypeName());
}

void CQVVideoBasic::SetSettings(int order, const TVideoSettings& settings, const TVideoSettings* second)
{
    m_order = order;
    m_settings = settings;
    m_secondSettings = second;
}

void CQVVideoBasic::CopyFrom(const CQVVideoBasic& other, bool withIdentity)
{
    CopySettings(other, withIdentity);
    m_settings = other.m_settings;
    m_secondSettings = other.m_secondSettings;
    if (withIdentity)
        SetReferenceImage(other.GetReferenceImage());
}

CQVBuffer CQVVideoBasic::GetReferenceImage() const
{
    const std::lock_guard lock(m_imageMutex);
    return m_referenceImage;
}

void CQVVideoBasic::SetReferenceImage(CQVBuffer image)
{
    const std::lock_guard lock(m_imageMutex);
    m_referenceImage = std::move(image);
}

// With virtual cameras the frame goes to the PTZ manager, which knows whose it is.
template <class Bubble, class Fill>
void CQVVideoBasic::Push(const std::string_view& codec, int64_t timestamp, Fill fill)
{
    m_frameMeter.AddSample(1.0F);
    m_receivedCodec = &codec;
    if (m_masked)
    {
        m_awaitsKeyFrame = true;
        return;
    }
    const CQVPeriphBasic* device = GetPeriph();
    CQVBubbleDistributor& target =
        device && device->HasVirtualCameras() ? *device->GetPTZ()->GetDistributor() : *GetDistributor();
    Bubble bubble;
    bubble.Stamp(target.GetStreamGUID(), timestamp);
    fill(bubble);
    m_awaitsKeyFrame = m_awaitsKeyFrame && !bubble.IsKeyFrame();
    if (!m_awaitsKeyFrame)
        target.Add(bubble);
}

void CQVVideoBasic::PushJpeg(ByteSpan jpeg, int64_t timestamp)
{
    Push<CQVBubbleJpeg>(kCodecMJPEG, timestamp, [&](auto& bubble) { bubble.SetData(jpeg); });
}

void CQVVideoBasic::PushMpeg4(ByteSpan config, ByteSpan frame, int64_t timestamp)
{
    Push<CQVBubbleMPEG4>(kCodecMPEG4, timestamp, [&](auto& bubble) { bubble.SetFrame(config, frame); });
}

void CQVVideoBasic::PushH264(ByteSpan config, ByteSpan frame, int64_t timestamp)
{
    Push<CQVBubbleH264>(kCodecH264, timestamp, [&](auto& bubble) { bubble.SetFrame(config, frame); });
}

void CQVVideoBasic::PushMxpeg(ByteSpan frame, int64_t timestamp)
{
    Push<CQVBubbleMXPEG>(kCodecMxPEG, timestamp, [&](auto& bubble) { bubble.SetFrame(frame); });
}

std::string CQVVideoBasic::GetOfferedCodec() const
{
    if (TLinkFault fault = GetFault(); fault.code == LinkFault::UnsupportedCodec)
        return std::move(fault.detail);
    const std::string_view* received = m_receivedCodec;
    return received ? std::string(*received) : std::string();
}

std::string CQVVideoBasic::ReadStoredCodec(CQVTVX& tree)
{
    const bool countsFromZero = tree.GetVersion().IsAtLeast(4, 7, 5, 0) && tree.GetVersion().IsLessThan(4, 7, 14, 0);
    return GetCodecName(static_cast<int32_t>(tree.GetIntOr("CODEC", 0U) + (countsFromZero ? 1 : 0)));
}

// The two forms order the stream's keys differently and encode its codec and size differently, so each keeps a list of its own.
void CQVVideoBasic::Exchange(SettingsArchive& archive)
{
    CQVFluxBasic::Exchange(archive);
    if (CQVTVX* tree = archive.GetTree())
        archive.IsLoading() ? LoadTree(*tree) : SaveTree(*tree);
    else if (CQVConfigFile* file = archive.GetFile())
        archive.IsLoading() ? LoadFile(*file) : SaveFile(*file);
}

void CQVVideoBasic::LoadTree(CQVTVX& tree)
{
    SetChannel(tree.GetIntOr("CHANNEL_ID", GetChannel()));
    tree.GetInt("STREAM_ID", m_streamId);
    tree.GetInt("PORT", m_port);
    m_settings.codec = ReadStoredCodec(tree);
    m_settings.SetResolution(tree.GetIntOr("SIZE", m_settings.resolution));
    if (m_settings.resolutionText.empty())
        tree.GetString("SIZE_STRING", m_settings.resolutionText);
    m_settings.rotation = ConvertOldRotation(tree.GetIntOr("ROTATION", m_settings.rotation));
    m_settings.quality = ConvertOldQuality(tree.GetIntOr("COMPRESSION", m_settings.quality));
    tree.GetInt("FLUX", m_settings.frameRate);
    tree.GetInt("GOV", m_settings.gov);
    tree.GetInt("MAXBITRATE", m_settings.maxBitRate);
    if (tree.GetInt("VBR", m_settings.vbr))
    {
        m_settings.vbrQuality = ConvertOldQuality(tree.GetIntOr("VBRQUALITY", m_settings.vbrQuality));
        tree.GetInt("CBRBITRATE", m_settings.cbrBitRate);
        tree.GetInt("CBRFRAMERATEPRIORITY", m_settings.cbrPriority);
    }
    if (CQVBuffer image; tree.GetBinary("IMGREF", image))
        SetReferenceImage(std::move(image));
}

void CQVVideoBasic::SaveTree(CQVTVX& tree) const
{
    tree.AddInt("CHANNEL_ID", GetChannel());
    tree.AddInt("STREAM_ID", m_streamId);
    tree.AddInt("PORT", m_port);
    tree.AddInt("CODEC", GetCodecIndex(m_settings.codec));
    tree.AddInt("SIZE", FindResolutionId(m_settings.resolutionText));
    tree.AddString("SIZE_STRING", m_settings.resolutionText);
    tree.AddInt("ROTATION", m_settings.rotation);
    tree.AddInt("COMPRESSION", m_settings.quality);
    tree.AddInt("FLUX", m_settings.frameRate);
    tree.AddInt("GOV", m_settings.gov);
    tree.AddInt("MAXBITRATE", m_settings.maxBitRate);
    tree.AddInt("VBR", m_settings.vbr);
    tree.AddInt("VBRQUALITY", m_settings.vbrQuality);
    tree.AddInt("CBRBITRATE", m_settings.cbrBitRate);
    tree.AddInt("CBRFRAMERATEPRIORITY", m_settings.cbrPriority);
    tree.AddBinary("IMGREF", GetReferenceImage());
}

void CQVVideoBasic::SaveFile(CQVConfigFile& file) const
{
    file.AddUShort("port", m_port);
    file.AddInt("channel-id", GetChannel());
    file.AddInt("stream-id", m_streamId);
    file.AddString("codec", m_settings.codec);
    file.AddString("resolution", m_settings.resolutionText);
    file.AddUInt("rotation", m_settings.rotation);
    file.AddUInt("quality", m_settings.quality);
    file.AddUInt("fps", m_settings.frameRate);
    file.AddUInt("gov", m_settings.gov);
    file.AddUInt("max-bitrate", m_settings.maxBitRate);
    file.AddInt("vbr", m_settings.vbr);
    file.AddUInt("vbr-quality", m_settings.vbrQuality);
    file.AddUInt("cbr-bitrate", m_settings.cbrBitRate);
    file.AddInt("cbr-framerate-priority", m_settings.cbrPriority);
    file.AddBuffer("reference-image", GetReferenceImage());
}

void CQVVideoBasic::LoadFile(CQVConfigFile& file)
{
    file.GetUShort("port", m_port);
    SetChannel(file.GetIntOr("channel-id", GetChannel()));
    file.GetInt("stream-id", m_streamId);
    file.GetString("codec", m_settings.codec);
    if (file.GetString("resolution", m_settings.resolutionText))
        m_settings.resolution = FindResolutionId(m_settings.resolutionText); // validation goes by the id
    file.GetUInt("rotation", m_settings.rotation);
    file.GetUInt("quality", m_settings.quality);
    file.GetUInt("fps", m_settings.frameRate);
    file.GetUInt("gov", m_settings.gov);
    file.GetUInt("max-bitrate", m_settings.maxBitRate);
    file.GetInt("vbr", m_settings.vbr);
    file.GetUInt("vbr-quality", m_settings.vbrQuality);
    file.GetUInt("cbr-bitrate", m_settings.cbrBitRate);
    file.GetInt("cbr-framerate-priority", m_settings.cbrPriority);
    if (CQVBuffer image; file.GetBuffer("reference-image", image))
        SetReferenceImage(std::move(image));
}

CQVListVideoBasic::CQVListVideoBasic(int index)
    : CQVListFlux(index == 0 ? "VIDEO" : "VIDEO1", index == 0 ? "video-0" : "video-1"), m_index(index)
{
}

void CQVListVideoBasic::LoadTVX(CQVTVX& tree, CQVPeriphBasic& device)
{
    CQVListFlux::LoadTVX(tree, [&] { return device.CreateVideo(CQVVideoBasic::ReadStoredCodec(tree), m_index); });
}

void CQVListVideoBasic::LoadXML(CQVConfigFile& file, CQVPeriphBasic& device)
{
    CQVListFlux::LoadXML(file, [&] { return device.CreateVideo(file.GetStringOr("codec"), m_index); });
}
