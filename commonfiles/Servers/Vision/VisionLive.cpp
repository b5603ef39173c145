// Live images: whole (1003, 1004), reduced (1006), only when new (1016, 1021), as tiles (1011, 1022), the stream's reference
// image (1012), and PTZ (1014, 1015). Each needs the logged-in user's live-read right on the camera, 1015 ptz-write.
#include "Bubble/QVBubbleImageBuffer.h"
#include "Bubble/QVFluxBasic.h"
#include "Periphs/PTZ/QVPTZBasic.h"
#include "Periphs/QVPeriphBasic.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "Servers/Overlays.h"
#include "Servers/Vision/QVVisionServeur.h"
#include "Servers/Vision/QVVisionSocket.h"
#include "System/QVTime.h"
#include "System/Random.h"
#include "Video/Codecs/QVEncoderTOVUPEG.h"
#include "Video/QVJpeg.h"

namespace
{

// Serves live pictures through one shared buffer, m_image. FetchLiveImage fills it or leaves it
// empty, and the handler then sends it whole, shrinks it with Reencode, cuts it up in WriteTiles
// or drops it in WriteNewImage. A refused right, an unknown camera and a disconnected stream all
// end in an empty image, not in an error. The tile and new-only replies also depend on what the
// previous such reply left in the connection's members, which are not kept per camera.
constexpr int kImageQuality = 70;
constexpr int32_t kRelativeStep = 50; // thousandths, for each axis of a type 1 move

enum class MoveType : int32_t
{
    Step = 1,      // one relative step per axis, in the direction of each value
    Continuous = 2 // speeds, passed on as they are
};

// The smallest reduction of JPEG decoding that brings `width` to at most `wanted`, or none when it fits.
int GetReduction(int width, int wanted)
{
    // Also keeps the shift below small: INT32_MAX, sent for a full image, returns here.
    if (wanted >= width)
        return 0;
    int scale = 1;
    // Each step halves the width. From 1920 to a wanted 640, 640 << 1 = 1280 is too small and 640
    // << 2 = 2560 is enough, so the scale is 2 and the picture 480 wide. kMaxScale stops the
    // search even if the result is still wider than wanted.
    while (scale < CQVJpeg::kMaxScale && width > wanted << scale)
        ++scale;
    return scale;
}

// Only the sign counts: 3000 gives 50, -1 gives -50, and 0 leaves the axis still.
int32_t StepOf(int32_t value)
{
    return value > 0 ? kRelativeStep : (value < 0 ? -kRelativeStep : 0);
}

} // namespace

void CQVVisionSocket::FetchLiveImage(const TCamera& camera)
{
    // Emptied first, so that an early return cannot leave the picture of an earlier request,
    // perhaps of another camera, to be sent.
    m_image.Clear();
    // Stands when there is no picture. WriteNewImage then normally sees a new time and answers
    // flag 1 with an empty block.
    m_imageTime = GetCurrentFileTime();
    if (!camera || !camera.stream || !camera.stream->IsConnected())
        return;
    const std::shared_ptr<CQVBubbleImageBuffer> images = camera.access->GetImageBuffer();
    CQVBubbleImageBuffer::Sequence newest = 0;
    CQVBubble bubble;
    if (!images || !images->GetLastJpeg(bubble, newest) || !bubble.GetPayload(m_image))
    {
        m_image.Clear();
        return;
    }
    // The picture's own time, not that of the request, is what lets WriteNewImage recognise one it
    // has already sent.
    m_imageTime = bubble.GetTime();
    OverlayPrimitives primitives;
    if (GetLiveOverlay(m_server.GetCollectors(), camera.guid, primitives))
        DrawOverlayOnJpeg(m_image, primitives);
}

void CQVVisionSocket::WriteImage(CQVDataVector& frame) const
{
    frame.WriteBlock(m_image);
}

// A camera the user may not see gives 0, just like a disconnected one.
int32_t CQVVisionSocket::GetStreamState(const TCamera& camera)
{
    return camera && camera.stream && camera.stream->IsConnected() ? 1 : 0;
}

// Works in a separate buffer and replaces m_image only at the end, so after a failure the picture
// is still the one fetched. Callers ignore the result and send whichever is there.
bool CQVVisionSocket::Reencode(int scale, int quality)
{
    CQVJpeg jpeg;
    CQVBitmap picture;
    CQVBuffer encoded;
    if (m_image.IsEmpty() || !jpeg.LoadBuffer(m_image) || !jpeg.Decode(picture, scale) || !jpeg.Encode(picture, quality) ||
        !jpeg.Save(encoded))
        return false;
    m_image = std::move(encoded);
    return true;
}

bool CQVVisionSocket::HandleLiveImageEx(CQVDataVector& frame)
{
    return HandleLiveImage(frame);
}

bool CQVVisionSocket::HandleLiveImage(CQVDataVector& frame)
{
    // The id is read here, before ClearPayload discards the request.
    FetchLiveImage(FindCamera(frame.U32At(0), Right::LiveRead));
    frame.ClearPayload();
    WriteImage(frame);
    return true;
}

bool CQVVisionSocket::HandleLiveImageScaled(CQVDataVector& frame)
{
    const uint32_t id = frame.U32At(0);
    const int32_t wanted = frame.I32At(8);
    FetchLiveImage(FindCamera(id, Right::LiveRead));
    CQVJpeg jpeg;
    // A picture already narrow enough goes out as it is, without a second JPEG loss. A negative
    // width counts as 0 and gets the strongest reduction.
    if (!m_image.IsEmpty() && jpeg.LoadBuffer(m_image) && wanted < jpeg.GetWidth())
        std::ignore = Reencode(GetReduction(jpeg.GetWidth(), std::max(wanted, 0)), kImageQuality);
    frame.ClearPayload();
    WriteImage(frame);
    return true;
}

bool CQVVisionSocket::HandleLiveTiles(CQVDataVector& frame)
{
    const uint32_t id = frame.U32();
    const int32_t width = frame.I32();
    const uint32_t known = frame.U32();
    FetchLiveImage(FindCamera(id, Right::LiveRead));
    frame.ClearPayload();
    WriteTiles(frame, width, known);
    return true;
}

bool CQVVisionSocket::HandleLiveTilesState(CQVDataVector& frame)
{
    const uint32_t id = frame.U32();
    // The value is dropped, but the read is needed to move on to the known image id.
    frame.I32(); // the width: these tiles are always of the full image
    const uint32_t known = frame.U32();
    const TCamera camera = FindCamera(id, Right::LiveRead);
    FetchLiveImage(camera);
    frame.ClearPayload();
    frame.WriteI32(GetStreamState(camera));
    WriteTiles(frame, INT32_MAX, known);
    return true;
}

// The tiles of the image, all of it unless the client holds the last one at this size.
void CQVVisionSocket::WriteTiles(CQVDataVector& frame, int width, uint32_t knownImageId)
{
    CQVJpeg jpeg;
    CQVBitmap picture;
    const bool loaded = !m_image.IsEmpty() && jpeg.LoadBuffer(m_image);
    const bool decoded = loaded && jpeg.Decode(picture, GetReduction(jpeg.GetWidth(), std::max(width, 0)));
    // A key sends the whole picture. It is needed when the client's id is not that of the last
    // tile reply, since differences would then build on a picture it does not hold.
    const bool key = knownImageId != m_lastImageId || !loaded || jpeg.GetWidth() != m_reference.GetWidth() ||
                     jpeg.GetHeight() != m_reference.GetHeight();
    std::vector<TJpegTile> tiles;
    // A picture that cannot be decoded or encoded still gets a complete reply, with a count of 0.
    if (!decoded || !m_encoder->Encode(picture, kImageQuality, key) || !m_encoder->GetFrame(tiles, m_tilesSeen))
        tiles.clear();
    m_reference.CopyFrom(picture);
    // Each tile reply gets a fresh id, even one without tiles. A client that asks for camera A,
    // then B, then A again with A's id gets a key, because B's reply replaced it.
    m_lastImageId = Random32();

    // The same capped count is written and used by the loop, so the client reads exactly as many
    // tiles as were announced.
    const size_t count = std::min(tiles.size(), CQVEncoderTOVUPEG::kMaxTiles);
    frame.WriteI32(key ? 1 : 0);
    frame.WriteU32(m_lastImageId);
    frame.WriteU32(static_cast<uint32_t>(count));
    for (size_t i = 0; i < count; ++i)
    {
        frame.WriteI32(tiles[i].x);
        frame.WriteI32(tiles[i].y);
        frame.WriteBlock(tiles[i].jpeg.GetBytes());
    }
}

bool CQVVisionSocket::HandleReferenceImage(CQVDataVector& frame)
{
    const uint32_t id = frame.U32();
    const uint32_t knownSize = frame.U32();
    const TCamera camera = FindCamera(id, Right::LiveRead);
    const auto* video = camera ? dynamic_cast<const CQVVideoBasic*>(camera.stream) : nullptr;
    const CQVBuffer reference = video ? video->GetReferenceImage() : CQVBuffer();
    frame.ClearPayload();
    // Size is the only test: a client that names 5000 while the reference has 5000 bytes gets an
    // empty block. A camera without a reference gives an empty block too.
    frame.WriteBlock(reference.GetSize() == knownSize ? ByteSpan() : ByteSpan(reference));
    return true;
}

bool CQVVisionSocket::HandlePTZInfo(CQVDataVector& frame)
{
    const TCamera camera = FindCamera(frame.U32At(0), Right::LiveRead);
    const CQVPeriphBasic* device = camera && camera.stream ? camera.stream->GetPeriph() : nullptr;
    frame.ClearPayload();
    // The length tells the cases apart: an empty block for no accessible camera, 20 bytes starting
    // with 1 for one with PTZ, and 4 zero bytes for one without.
    if (!camera)
        frame.WriteU32(0);
    else if (device && device->GetPTZ())
        frame.WriteBlock(std::array<uint8_t, 20>{1});
    else
        frame.WriteBlock(std::array<uint8_t, 4>{});
    return true;
}

bool CQVVisionSocket::HandlePTZMove(CQVDataVector& frame)
{
    const uint32_t id = frame.U32();
    const auto type = static_cast<MoveType>(frame.I32());
    int32_t x = frame.I32();
    int32_t y = frame.I32();
    int32_t z = frame.I32();
    const TCamera camera = FindCamera(id, Right::PtzWrite);
    auto* video = camera ? dynamic_cast<CQVVideoBasic*>(camera.stream) : nullptr;
    CQVPeriphBasic* device = video ? video->GetPeriph() : nullptr;
    CQVPTZBasic* ptz = device ? device->GetPTZ() : nullptr;
    // The type comes straight from the client, so the cast can hold any number; values other than
    // 1 and 2 are dropped here. Returning false makes Dispatch send nothing.
    if (!ptz || (type != MoveType::Step && type != MoveType::Continuous))
        return false;
    if (type == MoveType::Step)
    {
        x = StepOf(x);
        y = StepOf(y);
        z = StepOf(z);
    }
    ptz->Move(type == MoveType::Step ? PTZMoveKind::Relative : PTZMoveKind::Continuous, x, y, z, video, false);
    return false; // never answered
}

bool CQVVisionSocket::HandleNewLiveImage(CQVDataVector& frame)
{
    FetchLiveImage(FindCamera(frame.U32At(0), Right::LiveRead));
    frame.ClearPayload();
    WriteNewImage(frame);
    return true;
}

bool CQVVisionSocket::HandleNewLiveImageState(CQVDataVector& frame)
{
    const TCamera camera = FindCamera(frame.U32At(0), Right::LiveRead);
    FetchLiveImage(camera);
    frame.ClearPayload();
    // The state goes first and is sent even when the image is not new, so a client can tell a
    // still picture from a lost stream.
    frame.WriteI32(GetStreamState(camera));
    WriteNewImage(frame);
    return true;
}

// An image already sent goes as flag 0 with no bytes; the time of an image, or of the request when there was none, is kept.
void CQVVisionSocket::WriteNewImage(CQVDataVector& frame)
{
    // Tests for a different time, not a later one. The kept time is one for the connection, so
    // polling two cameras in turn makes each picture look new when their times differ.
    const bool isNew = m_imageTime != m_lastLiveTime;
    if (isNew)
        m_lastLiveTime = m_imageTime;
    else
        m_image.Clear();
    frame.WriteI32(isNew ? 1 : 0);
    WriteImage(frame);
}
