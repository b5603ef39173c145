// Recordings: the image at or next to a time, or at the next motion (1005), the next activity inside a cell mask (1007), and
// the activity levels between two times (1008). They need the logged-in user's consultation right on the camera, except the
// live form of 1005, which needs live-read. Times are UTC FILETIMEs as they stand.
#include "Analyse/QVBubbleFilterAnalyseBasic.h"
#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Bubble/QVBubbleDistributor.h"
#include "Servers/Activity.h"
#include "Servers/Overlays.h"
#include "Servers/Vision/ActivityHits.h"
#include "Servers/Vision/QVActivMatrixMask.h"
#include "Servers/Vision/QVVisionServeur.h"
#include "Servers/Vision/QVVisionSocket.h"
#include "Store/QVBubbleFilterStore.h"
#include "System/QVTime.h"
#include "System/Values/QVMask.h"

namespace
{

// Finds recorded pictures and activity and answers from m_image and m_imageTime, as the live
// commands do. SearchActivity turns a time into that of a motion, FetchRecordedImage decodes the
// picture there, and ReencodeForQuality shrinks it. Pictures come from the camera's own store but
// activity from that of its motion detection, so a camera without detection can still show images
// by time while its searches find nothing. Scans run within a time budget, as they hold up the
// connection's thread.
constexpr int64_t kStep = 2 * 10'000; // 2 ms in 100 ns units
constexpr uint32_t kSearchBudgetMs = 2000;
constexpr uint32_t kHistogramBudgetMs = 500;
constexpr int32_t kAsObtained = 255;

// Zero counts as backwards, which HandleImageAt relies on for "at or before".
int Direction(int32_t direction)
{
    return direction > 0 ? 1 : -1;
}

CQVMask ReadMask(CQVDataVector& frame, size_t offset)
{
    CQVActivMatrixMask cells;
    const ByteSpan payload = frame.GetPayload().GetSpan();
    // A payload too short for the whole mask is not read at all, as a subspan beyond the end would
    // be undefined; the cells then stay as constructed.
    if (offset + CQVActivMatrixMask::kPackedSize <= payload.size())
        cells.Unpack(payload.subspan(offset, CQVActivMatrixMask::kPackedSize));
    CQVMask mask;
    cells.ToMask(mask);
    return mask;
}

} // namespace

// Packs a hit as one header byte, size - 1 in the top three bits and level / 8 in the low five,
// then the time in little-endian order. Level 200 one second after the previous hit is a
// difference of 10,000,000, or 0x989680: three bytes, so 0x59 0x80 0x96 0x98.
void AppendActivityHit(CQVBuffer& list, uint8_t level, uint64_t time, const uint64_t* previous)
{
    uint64_t value = time;
    int size = 8;
    // A difference needs at most seven bytes, so a size of eight always means an absolute time.
    // The first hit takes that form, and so does one earlier than the previous hit, whose unsigned
    // difference wraps to a huge value.
    if (previous && ((time - *previous) >> 56) == 0)
    {
        value = time - *previous;
        // Stops at two bytes, so even a difference of 0 takes two.
        while (size > 2 && ((value >> (8 * (size - 1))) & 0xFF) == 0)
            --size;
    }
    list.AppendUInt8(static_cast<uint8_t>((size - 1) << 5 | level >> 3));
    for (int i = 0; i < size; ++i)
        list.AppendUInt8(static_cast<uint8_t>(value >> (8 * i)));
}

// The image buffer holds the last picture of what the store pushed from its key frame on, with the recorded overlay drawn.
bool CQVVisionSocket::FetchRecordedImage(const TCamera& camera, uint64_t time, int direction)
{
    m_image.Clear();
    const StorePtr store = camera ? m_server.FindStore(camera.guid) : nullptr;
    CQVBubbleDistributor frames(0, 0);
    // False means that there was nothing to decode. Once records were pushed the result is true,
    // even if no picture comes out of them, so callers that need one must also look at m_image.
    if (!store || !store->PushAt(time, direction, frames).IsValid())
        return false;
    m_imageTime = GetCurrentFileTime();

    CQVBubbleFilterVideoDecoder& decoder = GetDecoder();
    // Only the last picture is sent, so those before it are decoded without the cost of turning
    // each into a JPEG.
    decoder.SetOutputFormat(VideoOutputForm::Native);
    std::optional<CQVBubble> last;
    CQVRingCursor cursor;
    for (CQVBubble bubble, decoded; !CQVThread::IsCurrentStopRequested() && frames.ReadNext(bubble, cursor);)
    {
        // Every record goes through the decoder, because a picture may build on the ones since the
        // key frame.
        if (decoder.Decode(bubble, decoded))
            last = decoded;
    }
    // The decoder outlives this call, and GetDecoder sets the JPEG form only when it creates it,
    // so the form is put back here.
    decoder.SetOutputFormat(VideoOutputForm::Jpeg);
    CQVBubbleFilterVideoDecoder converter;
    converter.Configure(0, 0, 0, 0);
    converter.SetOutputFormat(VideoOutputForm::Jpeg);
    CQVBubble jpeg;
    if (!last || !converter.Decode(*last, jpeg) || !jpeg.GetPayload(m_image))
    {
        m_image.Clear();
        return true;
    }
    // The time of the picture found, which may differ from the one asked for; the overlay is
    // looked up at this time too.
    m_imageTime = jpeg.GetTime();
    OverlayPrimitives primitives;
    if (const CQVBubbleStoreManager* stores = m_server.GetStores();
        stores && GetRecordedOverlay(m_server.GetCollectors(), *stores, camera.guid, m_imageTime, primitives))
        DrawOverlayOnJpeg(m_image, primitives);
    return true;
}

// The time of the first record after which the picture changed inside the mask.
std::optional<uint64_t> CQVVisionSocket::SearchActivity(const TCamera& camera, uint64_t time, int direction, const CQVMask& mask)
{
    const CQVBubbleFilterAnalyseBasic* detection =
        camera ? m_server.GetCollectors().FindAnalysis(camera.guid, CollectorKind::MotionDetection) : nullptr;
    const StorePtr store = detection ? m_server.FindStore(detection->GetGUID()) : nullptr;
    if (!store)
        return std::nullopt;
    ActivityScan scan(*store, mask, direction);
    if (!scan.Start(time))
        return std::nullopt;
    // Records without a level never match. Running out of time gives no hit, just as a recording
    // without motion does.
    const ActivityScan::End end = scan.Run(
        kSearchBudgetMs, [](const CQVBubble&, std::optional<int> level) { return level && *level > kActivityThreshold; });
    return end == ActivityScan::End::Found ? std::optional(scan.GetTime()) : std::nullopt;
}

// Below 255: a reduction of 3 - q / 64 steps, at JPEG quality 60 when q / 32 is odd and 30 when it is even.
void CQVVisionSocket::ReencodeForQuality(int32_t quality)
{
    if (quality >= kAsObtained)
        return;
    quality = std::max(quality, 0);
    // A quality of 200 gives 3 - 3 = 0 steps and, as 200 / 32 = 6 is even, JPEG quality 30. A
    // quality of 100 gives 2 steps at quality 60. Negative values count as 0: 3 steps at quality
    // 30.
    std::ignore = Reencode(3 - quality / 64, (quality / 32) % 2 == 1 ? 60 : 30);
}

bool CQVVisionSocket::HandleImageAt(CQVDataVector& frame)
{
    const uint32_t id = frame.U32At(0);
    const bool live = frame.I32At(8) != 0;
    uint64_t time = frame.U64At(12);
    const int32_t directionField = frame.I32At(24);
    const int32_t quality = frame.I32At(52);
    const bool motion = frame.I32At(56) != 0;
    // The store answers strictly before or after a time, so "at or before" asks before the instant that follows it.
    if (directionField < 0)
        time = ShiftClamped(time, -kStep);
    else if (directionField > 0)
        time = ShiftClamped(time, kStep);
    const int direction = Direction(directionField);
    // With direction 0 the search goes backwards from one tick later: for time 1000 it asks for
    // what lies before 1001, so a picture at exactly 1000 is found.
    const uint64_t sought = directionField == 0 ? ShiftClamped(time, 1) : time;

    bool found = false;
    if (live)
    {
        FetchLiveImage(FindCamera(id, Right::LiveRead));
        // Counts as found even with an empty image, so the reply carries the time that
        // FetchLiveImage set.
        found = true;
    }
    else if (const TCamera camera = FindCamera(id, Right::Consultation); motion)
    {
        CQVMask full;
        full.Reset(true);
        const std::optional<uint64_t> hit = SearchActivity(camera, sought, direction, full);
        found = hit && FetchRecordedImage(camera, *hit, direction);
    }
    else
        found = FetchRecordedImage(camera, sought, direction);

    if (found)
        ReencodeForQuality(quality);
    else
        m_image.Clear();
    frame.ClearPayload();
    WriteImage(frame);
    // When nothing is found the client gets the time after the 2 ms step, but without the extra
    // tick of direction 0.
    frame.WriteU64(found ? m_imageTime : time);
    return true;
}

bool CQVVisionSocket::HandleActivitySearch(CQVDataVector& frame)
{
    // Taken before the search, so a reply without a hit carries the time of the request and not of
    // its end.
    const uint64_t started = GetCurrentFileTime();
    const uint32_t id = frame.U32At(0);
    const uint64_t time = frame.U64At(4);
    const int direction = Direction(frame.I32At(12));
    const int32_t quality = frame.I32At(16);
    const CQVMask mask = ReadMask(frame, 24);

    const TCamera camera = FindCamera(id, Right::Consultation);
    const std::optional<uint64_t> hit = SearchActivity(camera, time, direction, mask);
    // The emptiness test is needed because FetchRecordedImage also returns true when nothing could
    // be decoded.
    const bool found = hit && FetchRecordedImage(camera, *hit, direction) && !m_image.IsEmpty();
    if (found)
        ReencodeForQuality(quality);
    else
        m_image.Clear();
    frame.ClearPayload();
    // Here the time comes before the image, the reverse of HandleImageAt.
    frame.WriteU64(found ? m_imageTime : started);
    WriteImage(frame);
    return true;
}

// A client covers a long period with several requests, each from the time that the one before reached.
bool CQVVisionSocket::HandleActivityHistogram(CQVDataVector& frame)
{
    const uint32_t id = frame.U32At(0);
    const uint64_t start = frame.U64At(4);
    const uint64_t end = frame.U64At(12);
    const uint8_t threshold = frame.U8At(20);
    const CQVMask mask = ReadMask(frame, 21);

    const TCamera camera = FindCamera(id, Right::Consultation);
    const CQVBubbleFilterAnalyseBasic* detection =
        camera ? m_server.GetCollectors().FindAnalysis(camera.guid, CollectorKind::MotionDetection) : nullptr;
    const StorePtr store = detection ? m_server.FindStore(detection->GetGUID()) : nullptr;

    CQVBuffer list;
    // Stays at the end asked for when the scan completes or there is no store, which tells the
    // client that nothing is left to request.
    uint64_t reached = end;
    if (store)
    {
        ActivityScan scan(*store, mask, 1);
        std::optional<uint64_t> previousHit;
        if (scan.Start(start))
        {
            const ActivityScan::End ended = scan.Run(kHistogramBudgetMs, [&](const CQVBubble& record, std::optional<int> level) {
                // Returning true ends the scan; going past the end counts as complete, so reached
                // keeps its value.
                if (record.GetTime() > end)
                    return true;
                if (level && *level > threshold)
                {
                    // Capped so that a level above 255 does not wrap to a small one in the cast.
                    AppendActivityHit(list, static_cast<uint8_t>(std::min(*level, 255)), record.GetTime(),
                                      previousHit ? &*previousHit : nullptr);
                    // Moves only on a listed hit, because each difference counts from the previous
                    // entry in the list.
                    previousHit = record.GetTime();
                }
                return false;
            });
            if (ended == ActivityScan::End::OutOfTime || ended == ActivityScan::End::Stopped)
                reached = scan.GetTime();
        }
    }
    frame.ClearPayload();
    frame.WriteU64(reached);
    frame.WriteBlock(list);
    return true;
}
