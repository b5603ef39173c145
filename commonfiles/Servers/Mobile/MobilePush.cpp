// Function 24: the live images of one camera, pushed without further requests. The push borrows session 0, repeats the header of
// the latest request, and looks its camera up by id at every step, since a camera's links detach while the server runs.
#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/QVFluxBasic.h"
#include "Bubble/Typed/QVBubbleImage.h"
#include "Periphs/QVPeriphBasic.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "Servers/Mobile/Framing.h"
#include "Servers/Mobile/MobileReader.h"
#include "Servers/Mobile/QVMobileServeur.h"
#include "Servers/Mobile/QVMobileSocket.h"
#include "System/App/Audit.h"
#include "Video/Codecs/QVEncoderTOVUPEG.h"
#include "Video/QVJpeg.h"

using mobile::RequestReader;

namespace
{

// Starts, feeds and ends a stream of live pictures on one connection. HandlePushStream checks the
// request, ends a running push and records the new one; NamePushSource then ties the thread's
// wake-up to the buffer or distributor to be read. Each PushStep sends at most one picture, as a
// whole JPEG or as tiles. Encoder state and image id come from the session that image requests may
// use as well, and m_framing is shared with them too.
enum PushStatus : uint8_t
{
    // This value and the next are also the request's mode byte: 0 asks to stop, 1 to start.
    kStopped = 0,
    kStarted = 1,
    kUnknownCamera = 2,
    kNoRight = 3,
    kUnusable = 4
};

constexpr uint8_t kCodecJpeg = 0;
constexpr uint8_t kCodecTiles = 1;
constexpr size_t kPushSession = 0;

// The camera's first stream when the device re-encodes it for such clients, or its connected second stream.
bool IsUsableForMobiles(const RT_VIDEO_COLLECTOR_ACCESS& access, CQVGUID guid)
{
    const CQVFluxBasic* first = access.GetStream();
    const CQVPeriphBasic* device = first ? first->GetPeriph() : nullptr;
    if (!device)
        return false;
    // The list of second streams is searched with the camera's own GUID. A missing list counts as
    // no second stream.
    const CQVListVideoBasic* seconds = device->GetVideoList(1);
    const CQVVideoBasic* second = seconds ? seconds->FindByGUID(guid) : nullptr;
    return (device->RebuildsSecondStream() && first->IsConnected()) ||
           (device->UsesSecondStream() && second && second->IsConnected());
}

} // namespace

// Nothing in the socket changes until the request is whole and valid, so a short one can be read
// again. Sides are read unsigned here and may reach 65535.
auto CQVMobileSocket::HandlePushStream(RequestReader& in) -> Parse
{
    const uint8_t source = in.Byte();
    const uint8_t codec = in.Byte();
    const int32_t id = in.Int32();
    const uint8_t mode = in.Byte();
    TFraming framing = TFraming::Read(in, true);
    if (const auto missing = Incomplete(in))
        return *missing;
    framing.quality = std::clamp(framing.quality, 30, 80);
    const bool valid = source <= static_cast<uint8_t>(PushSource::Buffered) && codec <= kCodecTiles && mode <= kStarted &&
                       framing.IsValid(UINT16_MAX);
    if (!valid)
    {
        Abort("parametre incorrect dans la fonction 24");
        return Parse::Closed;
    }
    m_currentId = id;
    m_framing = framing;

    // The right is checked before the stream, so that a camera out of reach tells nothing of its state.
    const TCamera camera = FindCamera(id);
    // Starts as the state asked for, and the first check that fails replaces it. A stop request
    // for an unknown camera is thus answered with kUnknownCamera.
    uint8_t status = mode;
    if (!camera)
        status = kUnknownCamera;
    else if (!Allows(camera.guid, Right::LiveRead))
        status = kNoRight;
    else if (!IsUsableForMobiles(*camera.access, camera.guid))
        status = kUnusable;

    // Ends a running push whatever the status, even when the new request is refused. It must come
    // before the fields below are set, because the audit entry needs the name of the old camera.
    EndPush(true);
    if (status == kStarted)
    {
        m_pushing = true;
        m_pushId = id;
        m_pushName = camera.name;
        m_pushSource = static_cast<PushSource>(source);
        m_pushCodec = codec;
        m_pushCursor.Reset();
        TSession& session = GetSession(kPushSession);
        m_session = &session;
        // Any value but 0 makes PushStep ask the encoder for a full first picture.
        session.pictures.lastImageId = 1;
        // With the sequence back at 0, a picture already in the buffer counts as new and can go
        // out at once.
        session.pictures.liveSequence = 0;
        session.codecs.RestartPush();
        const std::string label = "mobile stream " + (source == 0 ? std::string("auto") : std::to_string(source));
        AuditLog(AuditEvent::UserStartStream, {m_user.GetName(), m_pushName, label, kAuditNow});
        // Must come last, as it reads the id, source and framing of the new push. No reply is
        // written on this path: the client learns of the start from the first picture.
        NamePushSource(true);
    }
    else
    {
        WriteReplyHeader();
        WriteByte(status);
    }
    return Parse::Done;
}

// Does nothing when no push runs, so it can be called at any time. `audit` only decides whether
// the stop is logged.
void CQVMobileSocket::EndPush(bool audit)
{
    if (!m_pushing)
        return;
    if (audit)
        AuditLog(AuditEvent::UserStopStream, {m_user.GetName(), m_pushName, kAuditNow});
    m_pushing = false;
    NamePushSource(false);
}

// The thread sleeps on what the push reads, and on nothing of it once the push ends.
void CQVMobileSocket::NamePushSource(bool wake)
{
    // Must precede the release of the owner below: m_pushWake points into the object that
    // m_pushWakeOwner keeps alive.
    if (m_pushWake)
        m_thread.StopWakingOn(*m_pushWake);
    m_pushWake = nullptr;
    m_pushWakeOwner.reset();
    if (!wake)
        return;
    const TCamera camera = FindCamera(m_pushId);
    if (!camera)
        return;
    // The choice is stored, so later calls keep it. Zoom 1 takes the buffered pictures, while zoom
    // 4, say, decodes the stream itself.
    if (m_pushSource == PushSource::Automatic)
        m_pushSource = m_framing.zoom == 1 ? PushSource::Buffered : PushSource::Decoded;
    if (m_pushSource == PushSource::Decoded)
    {
        if (DistributorPtr live = camera.access->GetDistributor())
        {
            // The address is taken before the pointer is moved into the owner, which keeps the
            // object alive as long as the thread may wake on it.
            m_pushWake = &live->GetWakeSource();
            m_pushWakeOwner = std::move(live);
        }
    }
    else if (std::shared_ptr<CQVBubbleImageBuffer> images = camera.access->GetImageBuffer())
    {
        m_pushWake = &images->GetWakeSource();
        m_pushWakeOwner = std::move(images);
    }
    if (m_pushWake)
        m_thread.WakeOn(*m_pushWake);
}

// True only when a picture was written. False covers a missing camera, nothing new and a failed
// decode alike, and does not end the push.
bool CQVMobileSocket::PushStep()
{
    const TCamera camera = FindCamera(m_pushId);
    if (!camera)
        return false;
    TSession& session = GetSession(kPushSession);
    const bool asJpeg = m_pushCodec == kCodecJpeg;
    CQVBubble picture;
    bool ready = false;
    if (m_pushSource == PushSource::Decoded)
    {
        const DistributorPtr live = camera.access->GetDistributor();
        if (live != m_pushWakeOwner)
            NamePushSource(true); // the camera was attached again
        CQVBubble frame;
        if (live && live->ReadNextSynchronized(frame, m_pushCursor))
        {
            // The push has a decoder of its own, apart from the one used for recorded pictures,
            // since its stream must go on from one step to the next.
            CQVBubbleFilterVideoDecoder& decoder = session.codecs.GetPushDecoder();
            decoder.SetOutputFormat(asJpeg ? VideoOutputForm::Jpeg : VideoOutputForm::Bitmap);
            ready = decoder.Decode(frame, picture);
        }
    }
    else
    {
        const std::shared_ptr<CQVBubbleImageBuffer> images = camera.access->GetImageBuffer();
        if (images != m_pushWakeOwner)
            NamePushSource(true);
        // The sequence moves on with what was read, so the same picture is not pushed twice.
        ready = images && (asJpeg ? images->GetLastJpeg(picture, session.pictures.liveSequence)
                                  : images->GetLastBitmap(picture, session.pictures.liveSequence));
    }
    if (!ready)
        return false;

    if (asJpeg)
    {
        CQVJpeg jpeg;
        // Checked before the header is written, so a bad picture leaves no half reply.
        if (!picture.GetPayload(m_image) || !jpeg.LoadBuffer(m_image))
            return false;
        WriteReplyHeader();
        WriteByte(1);
        WriteByte(kCodecJpeg);
        WriteInt64(mobile::ToWireTime(picture.GetTime()));
        WriteWholeJpeg(jpeg);
        return true;
    }

    CQVBitmap bitmap;
    if (!CQVBubbleBitmap(picture).GetImage(bitmap))
        return false;
    // A picture that cannot be framed goes out as it is.
    std::ignore = mobile::RotateQuarterTurns(bitmap, m_framing.rotation);
    std::ignore = mobile::ZoomRegion(bitmap, m_framing.width, m_framing.height, m_framing.zoom, m_framing.x, m_framing.y);
    CQVEncoderTOVUPEG& encoder = session.codecs.GetEncoder();
    std::vector<TJpegTile> tiles;
    // The last argument is true for the first picture of the push and false once one has gone out.
    // A failed encode sends nothing, whereas a failed GetFrame below still sends a reply, with an
    // empty tile list.
    if (!encoder.Encode(bitmap, m_framing.quality, session.pictures.lastImageId != 0))
        return false;
    if (!encoder.GetFrame(tiles, session.codecs.tilesSeen))
        tiles.clear();
    WriteReplyHeader();
    WriteByte(1);
    WriteByte(kCodecTiles);
    WriteInt64(mobile::ToWireTime(picture.GetTime()));
    WriteInt16(static_cast<int16_t>(bitmap.GetWidth()));
    WriteInt16(static_cast<int16_t>(bitmap.GetHeight()));
    WriteTiles(tiles);
    // Set only after the reply is written, so a step that fails earlier leaves the next picture to
    // be asked for in full.
    session.pictures.lastImageId = 0;
    return true;
}
