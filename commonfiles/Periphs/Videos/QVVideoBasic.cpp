/*
 * Turns the frames of one camera stream into bubbles for a distributor, and keeps the settings and
 * reference image of that stream. Each codec has its own entry method, which checks or completes
 * the frame where needed and then goes through Push for counting, masking, time stamps and the
 * wait for a key frame. The codec last received or refused is recorded along the way for others to
 * query. Stop resets what belongs to one connection. The Exchange methods read and write the
 * settings in two formats, a tree and XML, with conversions for older trees.
 */
#include "Periphs/Videos/QVVideoBasic.h"

#include "Bubble/Typed/QVBubbleImage.h"
#include "Bubble/Typed/QVBubbleVideo.h"
#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/QVPeriphBasic.h"
#include "System/App/QVDico.h"
#include "System/Config/QVTVX.h"
#include "System/Log.h"
#include "Video/Codecs/JpegCheck.h"
#include "Video/Codecs/MxPEGKeyFrames.h"
#include "platform/Clock.h"

CQVVideoBasic::CQVVideoBasic() : CQVFluxBasic(FluxKind::Video)
{
    SetStored(true);
    // The label is passed as a function, so that it can follow later changes of the name or stream
    // number.
    m_badInput.SetLabel([this] { return GetLabel(); });
}

// Defined here because destroying m_mxpegKeys needs the full definition of MxPEGKeyFrames.
CQVVideoBasic::~CQVVideoBasic() = default;

// The thread has stopped: what the last connection drew goes, and the next one starts afresh.
void CQVVideoBasic::Stop()
{
    // The base class goes first: the frame methods use the members cleared below without a lock.
    CQVFluxBasic::Stop();
    m_badInput.End();
    m_scanGuard.Reset();
    m_mxpegKeys.reset();
    m_noWholePictureSince.reset();
    m_saidNoWholePicture = m_saidCannotStandAlone = false;
}

void CQVVideoBasic::SetDevice(CQVPeriphBasic* device)
{
    CQVFluxBasic::SetDevice(device);
    if (device)
        SetName("Video " + device->GetTypeName());
}

// The stream's own settings are copied, but `second` is kept as a bare pointer: what it points to
// must live as long as this stream may use it.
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
    // The getter releases the other stream's mutex before the setter takes this one's, so the two
    // locks are never held together and two streams copying from each other cannot deadlock.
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
    // The codec is recorded by address, so callers must pass one of the constants with static
    // lifetime, never a temporary. The store is skipped while the codec stays the same, which
    // spares a shared write for each frame.
    if (m_receivedCodec.load(std::memory_order_relaxed) != &codec)
        m_receivedCodec = &codec;
    if (m_refusedCodecIsLatest.load(std::memory_order_relaxed))
        m_refusedCodecIsLatest = false;
    // Masked frames are still counted and still tell the codec, but go no further. The flag makes
    // the stream resume at a key frame, as the frames between depend on pictures that were never
    // delivered.
    if (m_masked)
    {
        m_awaitsKeyFrame = true;
        return;
    }
    const CQVPeriphBasic* device = GetPeriph();
    CQVBubbleDistributor& target =
        device && device->HasVirtualCameras() ? *device->GetPTZ()->GetDistributor() : *GetDistributor();
    Bubble bubble;
    // A frame that the media clock places is stamped at its place, with no reading of the wall clock of its own.
    if (m_stampInstant)
        bubble.StampAt(target.GetStreamGUID(), timestamp, MediaClock::WallTimeOf(*m_stampInstant));
    else
        bubble.Stamp(target.GetStreamGUID(), timestamp);
    const uint64_t time = m_times.Next(bubble.GetTime());
    // The local time moves with the corrected time so that their difference survives. With a time
    // of 1000 and a local time of 4600, a corrected 1005 gives 4605.
    bubble.SetTimes(time, time + (bubble.GetLocalTime() - bubble.GetTime()));
    // The data must be in the bubble before IsKeyFrame is asked below.
    fill(bubble);
    m_awaitsKeyFrame = m_awaitsKeyFrame && !bubble.IsKeyFrame();
    if (!m_awaitsKeyFrame)
        target.Add(std::move(bubble));
}

// A picture whose data does not hold the size that it announces is garbage to every reader of the stream, so none of them gets
// it.
void CQVVideoBasic::PushJpeg(ByteSpan jpeg, int64_t timestamp)
{
    // A rejected picture never reaches Push, so it counts neither as a frame nor as a sign of the
    // received codec.
    if (const std::optional<std::string_view> fault = m_scanGuard.Check(jpeg))
    {
        m_badInput.Note(*fault);
        return;
    }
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

// The payload is moved rather than copied, which is sound because Push calls `fill` at most once.
// While the stream is masked it is not called at all, and the buffer stays with the caller.
void CQVVideoBasic::PushH264(CQVBuffer&& payload, size_t configSize, int64_t timestamp, bool keyFrame, CQVBubbleBlockPool* blocks)
{
    Push<CQVBubbleH264>(kCodecH264, timestamp,
                        [&](auto& bubble) { bubble.SetFrame(std::move(payload), configSize, keyFrame, blocks); });
}

// A camera that sends whole frames seldom gets some of the server's own, made from what its frames have drawn, so that live
// views, re-streams and seeks have a picture to start from.
void CQVVideoBasic::PushMxpeg(ByteSpan frame, int64_t timestamp)
{
    // Created at the first MxPEG frame and kept until Stop, as it builds on what earlier frames
    // have drawn.
    if (!m_mxpegKeys)
        m_mxpegKeys = std::make_unique<MxPEGKeyFrames>();
    const uint32_t now = platform::Tick32();
    const MxPEGKeyFrames::Outcome outcome = m_mxpegKeys->Take(frame, now);
    SayMxpegOutcome(static_cast<int>(outcome), now);
    // Only a Replaced outcome changes what is published. In the other cases the camera's frame
    // goes out as it came, even when no whole picture exists yet.
    const ByteSpan published = outcome == MxPEGKeyFrames::Outcome::Replaced ? m_mxpegKeys->GetReplacement() : frame;
    Push<CQVBubbleMXPEG>(kCodecMxPEG, timestamp, [&](auto& bubble) { bubble.SetFrame(published); });
}

void CQVVideoBasic::SayMxpegOutcome(int outcome, uint32_t nowMs)
{
    using enum MxPEGKeyFrames::Outcome;
    switch (static_cast<MxPEGKeyFrames::Outcome>(outcome))
    {
    case NoWholePicture:
        // The first such frame only starts the clock. The unsigned subtraction holds when the tick
        // counter wraps: from 4,294,967,000 to 704 it gives 1000 ms. The flag is set only once the
        // time is up, so the error appears once until a usable frame clears it.
        if (!m_noWholePictureSince)
            m_noWholePictureSince = nowMs;
        else if (nowMs - *m_noWholePictureSince >= kNoWholePictureMs && !std::exchange(m_saidNoWholePicture, true))
        {
            QV_ERROR("stream",
                     "stream %s : the camera has sent no whole MxPEG picture in %u s, nor changes that make one : nothing can be "
                     "shown, re-streamed or recorded until it does",
                     GetLabel().c_str(), kNoWholePictureMs / 1000);
            SetFault({LinkFault::AwaitingWholePicture});
        }
        return;
    case CannotStandAlone:
        if (!std::exchange(m_saidCannotStandAlone, true))
            QV_ERROR("stream",
                     "stream %s : the camera sends whole MxPEG pictures only seldom, and codes its frames with tables of its own "
                     "that keep the server from making them : live views, re-streams and seeks start only at its next whole "
                     "picture (set a shorter key frame refresh on the camera)",
                     GetLabel().c_str());
        return;
    case Whole:
    case Partial:
    case Replaced:
        m_noWholePictureSince.reset();
        // The fault is cleared only if this method had set it, so one reported from elsewhere is
        // not wiped out by every good frame.
        if (std::exchange(m_saidNoWholePicture, false))
        {
            QV_INFO("stream", "stream %s : the camera's frames make a whole picture", GetLabel().c_str());
            SetFault({});
        }
        return;
    }
}

std::string CQVVideoBasic::GetOfferedCodec() const
{
    // The latest event wins: NoteRefusedCodec raises this flag and the next pushed frame lowers
    // it. The refused name is a string that another thread may replace, hence the lock; the
    // received one is a pointer to a constant and needs none.
    if (m_refusedCodecIsLatest)
    {
        const std::lock_guard lock(m_refusedCodecMutex);
        return m_refusedCodec;
    }
    // Null until a first frame has been pushed, which gives an empty name.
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
    // The name is stored before the flag is raised, so a reader that sees the flag finds the new
    // name under the lock.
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
    // The first key of each pair is for the tree and the second for XML; an empty one means that
    // the format does not hold the value.
    archive.Value({"", "codec"}, codec);
    int32_t index = archive.IsLoading() ? 0 : GetCodecIndex(codec);
    archive.Value({"CODEC", ""}, index);
    if (archive.IsLoading() && archive.GetTree())
        codec = StoredCodecName(*archive.GetTree(), index);
}

// Reads the codec without a stream object, so that the list can ask the device for a stream of the
// right codec.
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
    // The two numbers are the part's place in the tree and in the XML. The port, with {2, 1},
    // comes second in the tree and first in the XML.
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
        // If no image is stored, the present one is left untouched.
        if (archive.Value({"IMGREF", "reference-image"}, image))
            SetReferenceImage(std::move(image));
    });
}

void CQVVideoBasic::ExchangeEncoding(SettingsArchive& archive, bool fromTree)
{
    constexpr auto kUnsigned = SettingsArchive::Width::IntUnsignedInXml;
    TVideoSettings& settings = m_settings;
    ExchangeCodec(archive, settings.codec);

    // When saving, the id is derived from the text, which holds over the stored id.
    ResolutionId size = archive.IsLoading() ? settings.resolution : FindResolutionId(settings.resolutionText);
    archive.Value({"SIZE", ""}, size);
    if (fromTree)
        settings.SetResolution(size);
    // On loading a tree, an id with a label has already filled the text, so the text key is read
    // only for a size without one. XML and every save always go through here.
    if (!fromTree || settings.resolutionText.empty())
    {
        if (archive.Value({"SIZE_STRING", "resolution"}, settings.resolutionText) && !fromTree)
            settings.resolution = FindResolutionId(settings.resolutionText); // validation goes by the id
    }

    archive.Value({"ROTATION", "rotation"}, settings.rotation, kUnsigned);
    archive.Value({"COMPRESSION", "quality"}, settings.quality, kUnsigned);
    if (fromTree)
    {
        // These run only on values loaded from a tree; applied to XML or while saving, they would
        // convert values already in today's units.
        settings.rotation = ConvertOldRotation(settings.rotation);
        settings.quality = ConvertOldQuality(settings.quality);
    }
    archive.Value({"FLUX", "fps"}, settings.frameRate, kUnsigned);
    archive.Value({"GOV", "gov"}, settings.gov, kUnsigned);
    archive.Value({"MAXBITRATE", "max-bitrate"}, settings.maxBitRate, kUnsigned);
    // A tree from before the bit-rate modes has none of their keys.
    if (!archive.Value({"VBR", "vbr"}, settings.vbr) && fromTree)
        return;
    // A tree gets this far only if it has the VBR key, so the conversion below never touches a
    // quality that was not read from it.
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
    // The callback reads the codec first and then has the device create the stream, under the
    // index of this list: 0 for the first streams, 1 for the second.
    CQVListFlux::Exchange(archive, [&] { return device.CreateVideo(CQVVideoBasic::LoadStoredCodec(archive), m_index); });
}
