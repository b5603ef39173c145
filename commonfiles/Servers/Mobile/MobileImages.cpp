// Functions 22 and 23: one picture of a camera, live or recorded, framed for the client and sent as tiles or as a JPEG.
#include "Analyse/QVBubbleFilterAnalyseBasic.h"
#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/QVFluxBasic.h"
#include "Servers/Activity.h"
#include "Servers/Mobile/Framing.h"
#include "Servers/Mobile/MobileReader.h"
#include "Servers/Mobile/QVMobileServeur.h"
#include "Servers/Mobile/QVMobileSocket.h"
#include "Servers/Mobile/SessionMask.h"
#include "Servers/Overlays.h"
#include "Store/QVBubbleFilterStore.h"
#include "System/App/Audit.h"
#include "System/Random.h"
#include "Video/Codecs/QVEncoderTOVUPEG.h"
#include "Video/QVJpeg.h"

using mobile::RequestReader;

namespace
{

// Turns one image request into one reply. The fields are read and checked first, then FetchImage
// picks a live, recorded, reference or motion path by mode and leaves a JPEG in m_image with its
// UTC time in m_imageTime. ReadImageRequest then sends that JPEG whole or decodes it, and
// WriteTiledImage turns, crops and encodes it. Decoder, encoder, last image id and last answered
// time stay in the session, so a request can depend on those before it. m_framing must be set
// before the fetch, since the motion search reads it too.
enum Mode : uint8_t
{
    kLive = 0,
    kNext = 1,
    kPrevious = 2,
    kNextMotion = 3,
    kPreviousMotion = 4,
    kForwards = 5,
    // With this mode the request's time field holds an index into the session's span, not a time.
    kSpanPosition = 6,
    kBackwards = 7,
    // The numbers matter: function 22 accepts modes up to kBackwards, so this one and the next are
    // open to function 23 alone.
    kReferenceBefore = 8,
    kReferenceAfter = 9
};

enum Reply : uint8_t
{
    kNoImage = 0,
    kImage = 1,
    // This reply and the next go out for function 23 only; function 22 gets kNoImage in the same
    // cases.
    kNoNewerImage = 2,
    kNotConnected = 3,
    kSearchOutOfTime = 0xFF // not on the wire: the reply that gives the time that a motion search reached
};

constexpr uint8_t kCodecJpeg = 0;
constexpr uint8_t kCodecTiles = 1;
constexpr int kMinSide = 4;
constexpr int kMaxSide = 4096;
constexpr int kMaxPerMille = 1000;
constexpr int kMaxZoom = 256;
constexpr int kMaxRotation = 3;
constexpr uint32_t kMotionBudgetMs = 2000;
constexpr int64_t kStep = 2 * kFileTimePerMillisecond; // of next and previous, in UTC

} // namespace

// The statements follow the wire order: six 16-bit fields and a byte, 13 bytes in all. The
// signedness decides what a large side becomes: the bits of 40000 read as signed give -25536,
// which IsValid refuses. The caller must ask Incomplete before it uses the result.
auto CQVMobileSocket::TFraming::Read(RequestReader& in, bool isUnsigned) -> TFraming
{
    const auto field = [&] { return isUnsigned ? int{in.UInt16()} : int{in.Int16()}; };
    TFraming framing;
    framing.quality = field();
    framing.width = field();
    framing.height = field();
    framing.x = field();
    framing.y = field();
    framing.zoom = field();
    framing.rotation = in.Byte();
    return framing;
}

// Quality is not tested, because the callers clamp it instead of refusing it. Rotation comes from
// an unsigned byte, so it needs no lower bound.
bool CQVMobileSocket::TFraming::IsValid(int maxSide) const
{
    const auto isSide = [maxSide](int side) { return side >= kMinSide && side <= maxSide; };
    const auto isPerMille = [](int value) { return value >= 0 && value <= kMaxPerMille; };
    return isSide(width) && isSide(height) && isPerMille(x) && isPerMille(y) && zoom >= 1 && zoom <= kMaxZoom &&
           rotation <= kMaxRotation;
}

auto CQVMobileSocket::HandleImage(RequestReader& in) -> Parse
{
    TImageRequest request;
    return ReadImageRequest(in, request, false);
}

auto CQVMobileSocket::HandleImageEx(RequestReader& in) -> Parse
{
    TImageRequest request;
    return ReadImageRequest(in, request, true);
}

// Works on locals until the request is whole and valid. A short request returns with the socket's
// id, framing and picture untouched, so it can be read again from its start.
auto CQVMobileSocket::ReadImageRequest(RequestReader& in, TImageRequest& request, bool extended) -> Parse
{
    request.codec = in.Byte();
    const int32_t id = in.Int32();
    request.knownImageId = in.Int32();
    request.mode = in.Byte();
    request.time = in.Int64();
    TFraming framing = TFraming::Read(in, false);
    if (const auto missing = Incomplete(in))
        return *missing;

    // Function 22 with the JPEG codec keeps a quality from 1 to 255; the other cases are held to
    // 30 to 80. A quality of 10 stays 10 in the first case and becomes 30 in the others.
    const bool lowQualityRange = !extended && request.codec == kCodecJpeg;
    framing.quality = lowQualityRange ? std::clamp(framing.quality, 1, 255) : std::clamp(framing.quality, 30, 80);
    // Both limits depend on the function: 22 stops at mode 7 and sides of 4096, 23 at mode 9 and
    // sides of 32767.
    const bool valid = request.codec <= kCodecTiles && request.mode <= (extended ? kReferenceAfter : kBackwards) &&
                       framing.IsValid(extended ? INT16_MAX : kMaxSide);
    if (!valid)
    {
        Abort(extended ? "parametre incorrect dans la fonction 23" : "parametre incorrect dans la fonction 22");
        return Parse::Closed;
    }
    m_currentId = id;
    m_framing = framing;

    // A time of 0 means that nothing was found. Without this reset, a failed fetch would leave the
    // time of an earlier request to be remembered below.
    m_image.Clear();
    m_imageTime = 0;
    const TCamera camera = FindCamera(id);
    // Function 22 gets tiles whatever codec it named. FetchImage takes the same flag as its
    // overlay switch, so a picture sent as a whole JPEG has no overlay drawn on it.
    const bool tiled = !extended || request.codec == kCodecTiles;
    uint8_t reply = FetchImage(request, camera, extended, tiled);
    // Kept in UTC for ResolveTime in a later request, as the reply carries local time only. A
    // motion search that found nothing may have set the time too.
    if (m_imageTime != 0)
        m_session->pictures.RememberAnswer(m_imageTime);
    WriteReplyHeader();
    if (reply == kSearchOutOfTime)
    {
        // Where the search stopped, so that the client goes on from there.
        WriteByte(kImage);
        WriteByte(request.codec);
        WriteInt32(0);
        WriteInt64(mobile::ToWireTime(m_imageTime));
        // These two zeros stand where WriteTiledImage puts width and height for function 23, the
        // only one that gets this reply.
        WriteInt16(0);
        WriteInt16(0);
        WriteByte(0);
    }
    else if (reply == kImage && !tiled)
    {
        CQVJpeg jpeg;
        // The picture is loaded before any byte of the body is written, so a failure can still
        // become a plain kNoImage below.
        if (!jpeg.LoadBuffer(m_image))
            reply = kNoImage;
        else
        {
            WriteByte(kImage);
            WriteByte(kCodecJpeg);
            WriteInt32(0);
            WriteInt64(mobile::ToWireTime(m_imageTime));
            WriteWholeJpeg(jpeg);
        }
    }
    else if (reply == kImage)
    {
        CQVJpeg jpeg;
        CQVBitmap picture;
        if (!jpeg.LoadBuffer(m_image) || !jpeg.Decode(picture))
            reply = kNoImage;
        else
        {
            if (request.mode != kLive)
                AuditLog(AuditEvent::UserReadData, {m_user.GetName(), camera.name, m_imageTime});
            WriteTiledImage(request, picture, extended);
        }
    }
    // These replies are the single byte after the header. The test uses the value as it is now,
    // since a failed load or decode has changed it to kNoImage.
    if (reply != kImage && reply != kSearchOutOfTime)
        WriteByte(reply);
    FinishImageRequest(request.mode);
    return Parse::Done;
}

// Answers kImage with the picture in m_image, or the reply byte.
uint8_t CQVMobileSocket::FetchImage(const TImageRequest& request, const TCamera& camera, bool extended, bool overlay)
{
    if (request.mode == kLive)
    {
        if (!camera)
            return extended ? kNotConnected : kNoImage;
        // Comes before the stream test, so that a user without the right gets kNoImage whether the
        // camera is connected or not.
        if (!Allows(camera.guid, Right::LiveRead))
            return kNoImage;
        if (!camera.stream || !camera.stream->IsConnected())
            return extended ? kNotConnected : kNoImage;
        if (FetchLiveImage(camera, extended, overlay))
            return kImage;
        return extended ? kNoNewerImage : kNoImage;
    }
    // Recorded pictures need another right than live ones, and no connected stream.
    if (!camera || !Allows(camera.guid, Right::Consultation))
        return kNoImage;

    // Local times repeat in autumn and skip in spring: steps go in UTC, and only the answer is local.
    const uint64_t time = m_session->pictures.ResolveTime(request.time);
    const uint64_t later = ShiftClamped(time, kStep); // at either end of the range, stays there
    const uint64_t earlier = ShiftClamped(time, -kStep);
    switch (request.mode)
    {
    // Next and previous start 2 ms away from the given time, to get past the picture the client
    // already has; forwards and backwards start at the time itself.
    case kNext: return FetchRecordedImage(camera, later, 1, overlay) ? kImage : kNoImage;
    case kPrevious: return FetchRecordedImage(camera, earlier, -1, overlay) ? kImage : kNoImage;
    case kForwards: return FetchRecordedImage(camera, time, 1, overlay) ? kImage : kNoImage;
    case kBackwards: return FetchRecordedImage(camera, time, -1, overlay) ? kImage : kNoImage;
    case kReferenceBefore: return FetchReferenceImage(camera, time, -1) ? kImage : kNoImage;
    case kReferenceAfter: return FetchReferenceImage(camera, time, 1) ? kImage : kNoImage;
    case kSpanPosition: {
        const int64_t position = request.time;
        // Also refuses every position when the count is 0, so the division below never meets a
        // zero.
        if (position < 0 || position >= m_session->search.spanCount)
            return kNoImage;
        const auto start = static_cast<__int128>(mobile::FromWireTime(m_session->search.spanStart));
        const auto end = static_cast<__int128>(mobile::FromWireTime(m_session->search.spanEnd));
        // Multiplies before dividing, in 128 bits, to keep precision without overflow. With a span
        // from 1000 to 2000 and a count of 10, position 3 gives 1300 and position 9 gives 1900;
        // the end itself is never reached.
        const __int128 at = start + position * (end - start) / m_session->search.spanCount;
        if (at < 0 || at > static_cast<__int128>(UINT64_MAX))
            return kNoImage;
        return FetchRecordedImage(camera, static_cast<uint64_t>(at), 1, overlay) ? kImage : kNoImage;
    }
    case kNextMotion:
    case kPreviousMotion: {
        const int direction = request.mode == kNextMotion ? 1 : -1;
        bool outOfTime = false;
        const std::optional<uint64_t> hit = SearchMotion(camera, time, direction, outOfTime);
        // The hit is a time in the detection's store, so the picture is then looked up in the
        // camera's own store, in the same direction.
        if (hit)
            return FetchRecordedImage(camera, *hit, direction, overlay) ? kImage : kNoImage;
        return outOfTime && extended ? kSearchOutOfTime : kNoImage;
    }
    default: return kNoImage;
    }
}

bool CQVMobileSocket::FetchLiveImage(const TCamera& camera, bool extended, bool overlay)
{
    const std::shared_ptr<CQVBubbleImageBuffer> images = camera.access->GetImageBuffer();
    CQVBubbleImageBuffer::Sequence newest = 0;
    // Function 23 goes on from the session's sequence, so a picture it has already had counts as
    // nothing newer. Function 22 starts from a local 0 at each request and gets the latest picture
    // again.
    CQVBubbleImageBuffer::Sequence& seen = extended ? m_session->pictures.liveSequence : newest;
    CQVBubble bubble;
    if (!images || !images->GetLastJpeg(bubble, seen) || !bubble.GetPayload(m_image))
        return false;
    m_imageTime = bubble.GetTime();
    if (overlay)
    {
        OverlayPrimitives primitives;
        if (GetLiveOverlay(m_server.GetCollectors(), camera.guid, primitives))
            DrawOverlayOnJpeg(m_image, primitives);
    }
    return true;
}

// PushAt fills a local distributor with the records needed to build the picture, and DecodeSeries
// runs them through the session's decoder. The time reported is that of the decoded picture, which
// may differ from the time asked for.
bool CQVMobileSocket::FetchRecordedImage(const TCamera& camera, uint64_t time, int direction, bool overlay)
{
    const StorePtr store = m_server.FindStore(camera.guid);
    CQVBubbleDistributor frames(0, 0);
    if (!store || !store->PushAt(time, direction, frames).IsValid())
        return false;

    CQVBubble last;
    CQVBubbleFilterVideoDecoder& decoder = m_session->codecs.GetDecoder();
    if (!DecodeSeries(frames, decoder, VideoOutputForm::Jpeg, last) || !last.GetPayload(m_image))
        return false;
    m_imageTime = last.GetTime();
    DrawRecordedOverlay(camera, overlay);
    return true;
}

// The pictures on the way from the key frame stay in the decoder's form; only the last one is converted to `form`, apart, since
// a decoder that is given a picture forgets the stream, and the video export goes on with the frames that follow.
bool CQVMobileSocket::DecodeSeries(const CQVBubbleDistributor& frames, CQVBubbleFilterVideoDecoder& decoder, VideoOutputForm form,
                                   CQVBubble& picture) const
{
    decoder.SetOutputFormat(VideoOutputForm::Native);
    std::optional<CQVBubble> last;
    CQVRingCursor cursor;
    // A stop request ends the loop early. A record that gives no picture is passed over, so `last`
    // holds the latest one that did.
    for (CQVBubble frame, decoded; !m_thread.IsStopRequested() && frames.ReadNext(frame, cursor);)
    {
        if (decoder.Decode(frame, decoded))
            last = decoded;
    }
    decoder.SetOutputFormat(form);
    CQVBubbleFilterVideoDecoder converter;
    converter.Configure(0, 0, 0, 0);
    converter.SetOutputFormat(form);
    // With no decoded picture this is false, and the converter is not run.
    return last && converter.Decode(*last, picture);
}

// Decodes a single record straight to JPEG, with no series before it. The overlay is off here,
// even when the reply is tiled.
bool CQVMobileSocket::FetchReferenceImage(const TCamera& camera, uint64_t time, int direction)
{
    const StorePtr store = m_server.FindStore(camera.guid);
    CQVBubble reference;
    if (!store || !store->SearchReference(time, direction, reference).IsValid())
        return false;
    CQVBubbleFilterVideoDecoder& decoder = m_session->codecs.GetDecoder();
    decoder.SetOutputFormat(VideoOutputForm::Jpeg);
    return DecodeIntoImage(reference, decoder, camera, false);
}

// The caller must have set the decoder's output to JPEG, since the payload goes into m_image as it
// comes. On failure m_imageTime keeps its former value.
bool CQVMobileSocket::DecodeIntoImage(const CQVBubble& bubble, CQVBubbleFilterVideoDecoder& decoder, const TCamera& camera,
                                      bool overlay)
{
    CQVBubble jpeg;
    if (!decoder.Decode(bubble, jpeg) || !jpeg.GetPayload(m_image))
        return false;
    m_imageTime = jpeg.GetTime();
    DrawRecordedOverlay(camera, overlay);
    return true;
}

// m_imageTime must be set before the call, because the overlay is looked up at that time. If there
// is none, the picture stays as it is and the request still succeeds.
void CQVMobileSocket::DrawRecordedOverlay(const TCamera& camera, bool overlay)
{
    OverlayPrimitives primitives;
    const CQVBubbleStoreManager* stores = m_server.GetStores();
    if (overlay && stores && GetRecordedOverlay(m_server.GetCollectors(), *stores, camera.guid, m_imageTime, primitives))
        DrawOverlayOnJpeg(m_image, primitives);
}

// The time of the record with motion, or nothing; `outOfTime` tells a search that ran out of its budget, whose time reached
// is then m_imageTime.
std::optional<uint64_t> CQVMobileSocket::SearchMotion(const TCamera& camera, uint64_t time, int direction, bool& outOfTime)
{
    const CQVBubbleFilterAnalyseBasic* detection =
        m_server.GetCollectors().FindAnalysis(camera.guid, CollectorKind::MotionDetection);
    // The activity records lie in the detection's own store, found by its GUID and not by the
    // camera's.
    const StorePtr store = detection ? m_server.FindStore(detection->GetGUID()) : nullptr;
    if (!store)
        return std::nullopt;
    // A mask set in the session wins; otherwise the searched area comes from the position and zoom
    // of this very request.
    CQVMask mask;
    if (m_session->search.maskSet)
        mask.Assign(m_session->search.mask);
    else
        mobile::SetSearchRectangle(mask, m_framing.x, m_framing.y, m_framing.zoom);

    ActivityScan scan(*store, mask, direction);
    if (!scan.Start(time))
        return std::nullopt;
    const ActivityScan::End end = scan.Run(
        kMotionBudgetMs, [](const CQVBubble&, std::optional<int> level) { return level && *level > kActivityThreshold; });
    m_imageTime = scan.GetTime();
    outOfTime = end == ActivityScan::End::OutOfTime;
    return end == ActivityScan::End::Found ? std::optional(scan.GetTime()) : std::nullopt;
}

void CQVMobileSocket::WriteTiledImage(const TImageRequest& request, const CQVBitmap& source, bool extended)
{
    int32_t imageId = 0;
    // Zero is drawn again, because replies without a tiled image carry 0 as their id.
    while (imageId == 0)
        imageId = static_cast<int32_t>(Random32());
    WriteByte(kImage);
    WriteByte(extended ? request.codec : kCodecTiles);
    WriteInt32(imageId);
    WriteInt64(mobile::ToWireTime(m_imageTime));

    CQVBitmap picture;
    // Turning and cropping change the picture in place, so they work on a copy of the source.
    picture.CopyFrom(source);
    // The turn comes first, so width, height and position apply to the turned picture. A step that
    // fails is ignored, and encoding goes on with what is there.
    std::ignore = mobile::RotateQuarterTurns(picture, m_framing.rotation);
    const TFraming& f = m_framing;
    std::ignore = extended ? mobile::ZoomRegion(picture, f.width, f.height, f.zoom, f.x, f.y)
                           : mobile::FitRegion(picture, f.width, f.height, f.zoom, f.x, f.y);
    if (extended)
    {
        // Taken from the picture and not from the request, as framing may have failed.
        WriteInt16(static_cast<int16_t>(picture.GetWidth()));
        WriteInt16(static_cast<int16_t>(picture.GetHeight()));
    }

    CQVEncoderTOVUPEG& encoder = m_session->codecs.GetEncoder();
    std::vector<TJpegTile> tiles;
    // The last argument is true when the client does not hold the last image sent, so changed
    // tiles alone would not do. If the last id was 77, a client that names 77 can be sent just the
    // changes.
    if (!encoder.Encode(picture, f.quality, request.knownImageId != m_session->pictures.lastImageId) ||
        !encoder.GetFrame(tiles, m_session->codecs.tilesSeen))
        tiles.clear(); // nothing changed
    WriteTiles(tiles);
    // Stored even when no tile went out, since the reply has already given the client this id.
    m_session->pictures.lastImageId = imageId;
}

// Runs for refused pictures too. On a server that saves memory the decoder is released after each
// request, with a flag that is true only on the change to live: modes 5, 0, 0 give false, true,
// false. lastMode must therefore be updated after the comparison.
void CQVMobileSocket::FinishImageRequest(uint8_t mode)
{
    if (m_server.SavesMemory())
    {
        const bool backToLive = mode == kLive && m_session->pictures.lastMode != kLive;
        m_session->codecs.ReleaseDecoder(backToLive);
    }
    m_session->pictures.lastMode = mode;
}
