#include "Periphs/Videos/QVVideoBasic.h"

#include "Bubble/Typed/QVBubbleImage.h"
#include "Bubble/Typed/QVBubbleVideo.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/QVPeriphBasic.h"
#include "System/App/QVDico.h"
#include "System/Config/QVTVX.h"
#include "platform/Clock.h"

CQVVideoBasic::CQVVideoBasic() : CQVFluxBasic(FluxKind::Video)
{
    SetStored(true);
    m_badInput.SetLabel([this] { return GetLabel(); });
}

void CQVVideoBasic::Stop()
{
    CQVFluxBasic::Stop();
    m_badInput.End();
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

std::string CQVVideoBasic::GetLabel() const
{
    constexpr int kSecondStream = 2;
    std::string label = CQVFluxBasic::GetLabel();
    return m_order == kSecondStream ? label + " (" + Translate("flux 2") + ")" : label;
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
    m_frameMeter.Count(platform::Tick32());
    m_badInput.Step();
    if (m_receivedCodec.load(std::memory_order_relaxed) != &codec)
        m_receivedCodec = &codec;
    if (m_refusedCodecIsLatest.load(std::memory_order_relaxed))
        m_refusedCodecIsLatest = false;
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
    const uint64_t time = m_times.Next(static_cast<uint64_t>(static_cast<int64_t>(bubble.GetTime()) + m_stampShift));
    bubble.SetTimes(time, time + (bubble.GetLocalTime() - bubble.GetTime()));
    fill(bubble);
    m_awaitsKeyFrame = m_awaitsKeyFrame && !bubble.IsKeyFrame();
    if (!m_awaitsKeyFrame)
        target.Add(std::move(bubble));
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

void CQVVideoBasic::PushH264(CQVBuffer&& payload, size_t configSize, int64_t timestamp, bool keyFrame, CQVBubbleBlockPool* blocks)
{
    Push<CQVBubbleH264>(kCodecH264, timestamp,
                        [&](auto& bubble) { bubble.SetFrame(std::move(payload), configSize, keyFrame, blocks); });
}

void CQVVideoBasic::PushMxpeg(ByteSpan frame, int64_t timestamp)
{
    Push<CQVBubbleMXPEG>(kCodecMxPEG, timestamp, [&](auto& bubble) { bubble.SetFrame(frame); });
}

std::string CQVVideoBasic::GetOfferedCodec() const
{
    if (m_refusedCodecIsLatest)
    {
        const std::lock_guard lock(m_refusedCodecMutex);
        return m_refusedCodec;
    }
    const std::string_view* received = m_receivedCodec;
    return received ? std::string(*received) : std::string();
}

std::string CQVVideoBasic::GetShownCodec() const
{
    std::string offered = GetOfferedCodec();
    return offered.empty() ? std::string(kUnknownCodec) : offered;
}

void CQVVideoBasic::NoteRefusedCodec(std::string codec)
{
    const std::lock_guard lock(m_refusedCodecMutex);
    m_refusedCodec = std::move(codec);
    m_refusedCodecIsLatest = true;
}

namespace
{

// Some versions counted the tree's codec indices from zero.
std::string StoredCodecName(const CQVTVX& tree, int32_t index)
{
    const bool countsFromZero = tree.GetVersion().IsAtLeast(4, 7, 5, 0) && tree.GetVersion().IsLessThan(4, 7, 14, 0);
    return GetCodecName(index + (countsFromZero ? 1 : 0));
}

} // namespace

// A tree keeps the codec by its index, the XML copy by its name.
void CQVVideoBasic::ExchangeCodec(SettingsArchive& archive, std::string& codec)
{
    archive.Value({"", "codec"}, codec);
    int32_t index = archive.IsLoading() ? 0 : GetCodecIndex(codec);
    archive.Value({"CODEC", ""}, index);
    if (archive.IsLoading() && archive.GetTree())
        codec = StoredCodecName(*archive.GetTree(), index);
}

std::string CQVVideoBasic::LoadStoredCodec(SettingsArchive& archive)
{
    std::string codec;
    ExchangeCodec(archive, codec);
    return codec;
}

// The XML copy has the port first. A tree keeps the size by its id, with the text for a size that has none; older trees kept the
// rotation and the qualities in codes of their own, and had no bit-rate modes.
void CQVVideoBasic::Exchange(SettingsArchive& archive)
{
    CQVFluxBasic::Exchange(archive);
    const bool fromTree = archive.IsLoading() && archive.GetTree();
    SettingsArchive::Order order(archive);
    order.Part({1, 2}, [&] {
        int32_t channel = GetChannel();
        if (archive.Value({"CHANNEL_ID", "channel-id"}, channel))
            SetChannel(channel);
        archive.Value({"STREAM_ID", "stream-id"}, m_streamId);
    });
    order.Part({2, 1}, [&] { archive.Value({"PORT", "port"}, m_port); });
    order.Part({3, 3}, [&] {
        ExchangeEncoding(archive, fromTree);
        CQVBuffer image = archive.IsLoading() ? CQVBuffer() : GetReferenceImage();
        if (archive.Value({"IMGREF", "reference-image"}, image))
            SetReferenceImage(std::move(image));
    });
}

void CQVVideoBasic::ExchangeEncoding(SettingsArchive& archive, bool fromTree)
{
    constexpr auto kUnsigned = SettingsArchive::Width::IntUnsignedInXml;
    TVideoSettings& settings = m_settings;
    ExchangeCodec(archive, settings.codec);

    ResolutionId size = archive.IsLoading() ? settings.resolution : FindResolutionId(settings.resolutionText);
    archive.Value({"SIZE", ""}, size);
    if (fromTree)
        settings.SetResolution(size);
    if (!fromTree || settings.resolutionText.empty())
    {
        if (archive.Value({"SIZE_STRING", "resolution"}, settings.resolutionText) && !fromTree)
            settings.resolution = FindResolutionId(settings.resolutionText); // validation goes by the id
    }

    archive.Value({"ROTATION", "rotation"}, settings.rotation, kUnsigned);
    archive.Value({"COMPRESSION", "quality"}, settings.quality, kUnsigned);
    if (fromTree)
    {
        settings.rotation = ConvertOldRotation(settings.rotation);
        settings.quality = ConvertOldQuality(settings.quality);
    }
    archive.Value({"FLUX", "fps"}, settings.frameRate, kUnsigned);
    archive.Value({"GOV", "gov"}, settings.gov, kUnsigned);
    archive.Value({"MAXBITRATE", "max-bitrate"}, settings.maxBitRate, kUnsigned);
    // A tree from before the bit-rate modes has none of their keys.
    if (!archive.Value({"VBR", "vbr"}, settings.vbr) && fromTree)
        return;
    archive.Value({"VBRQUALITY", "vbr-quality"}, settings.vbrQuality, kUnsigned);
    if (fromTree)
        settings.vbrQuality = ConvertOldQuality(settings.vbrQuality);
    archive.Value({"CBRBITRATE", "cbr-bitrate"}, settings.cbrBitRate, kUnsigned);
    archive.Value({"CBRFRAMERATEPRIORITY", "cbr-framerate-priority"}, settings.cbrPriority);
}

CQVListVideoBasic::CQVListVideoBasic(int index)
    : CQVListFlux(index == 0 ? "VIDEO" : "VIDEO1", index == 0 ? "video-0" : "video-1"), m_index(index)
{
}

void CQVListVideoBasic::Exchange(SettingsArchive& archive, CQVPeriphBasic& device)
{
    CQVListFlux::Exchange(archive, [&] { return device.CreateVideo(CQVVideoBasic::LoadStoredCodec(archive), m_index); });
}
