// The state of a video export and the file it writes.
#include "Servers/Mobile/MobileVideoExport.h"

#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Servers/Mobile/MobileLog.h"
#include "Store/QVBubbleFilterStore.h"
#include "System/IO/Files.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "System/Text/PathText.h"
#include "System/Thread/QVThread.h"
#include "Video/QVAvi.h"
#include "Video/QVJpeg.h"
#include "platform/File.h"

namespace mobile
{

namespace
{

// Holds one video export and writes its pictures to an AVI file. Bind sets the camera, store and
// position, the reading methods then give one JPEG at a time and pass over pictures that do not
// decode, and the file counts the frames it takes. Closing the file turns the first time, the last
// time and that count into its frame period. The file name uses the time of the frame read last,
// so it must be made before a second frame is read.
constexpr int64_t kMinFramePeriodUs = 30'000;
constexpr int64_t kMaxFramePeriodUs = 1'000'000;
constexpr int kFileNameStyle = 14;

// The name is taken by making the file, which fails for a name that exists, so that two exports at once cannot take one name.
std::optional<std::string> ClaimFileName(const std::string& folder, const std::string& name)
{
    constexpr std::string_view kExtension = ".avi";
    constexpr int kMostTries = 1000;
    // A view into name without the extension: "a.avi" gives "a", and the second try is "a_2.avi".
    const std::string_view stem =
        std::string_view(name).substr(0, name.size() - (name.ends_with(kExtension) ? kExtension.size() : 0));
    for (int number = 1; number <= kMostTries; ++number)
    {
        const std::string candidate =
            number == 1 ? name : std::string(stem) + "_" + std::to_string(number) + std::string(kExtension);
        // What is made here is an empty file that holds the name until OpenFile opens it as an
        // AVI.
        platform::File file;
        if (file.Open(ToNative(JoinPath(folder, candidate)),
                      {.access = platform::Access::Write, .creation = platform::Creation::CreateNew}))
            return candidate;
        // Only a taken name is worth another number. A missing folder, for one, would fail for all
        // 1000.
        if (platform::LastError() != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

// Both are defined here because the unique_ptr to CQVAvi needs the complete type, which the header
// only declares.
VideoExport::VideoExport() = default;
VideoExport::~VideoExport() = default;

int64_t VideoExport::GetFramePeriodUs(const CQVTime& first, const CQVTime& last, int frameCount)
{
    constexpr int64_t kUnitsPerUs = 10; // of a file time
    // The file times are unsigned; a last time before the first turns negative in the cast and is
    // held at 0.
    const int64_t span = std::max<int64_t>(static_cast<int64_t>(last.GetFileTime() - first.GetFileTime()), 0);
    const int64_t intervals = std::max(frameCount - 1, 1);
    // Half the divisor is added to round to the nearest: 31 frames over one second give (10000000
    // + 150) / 300 = 33333. A single frame gives 0, which the clamp lifts to 30000.
    const int64_t period = (span + intervals * kUnitsPerUs / 2) / (intervals * kUnitsPerUs);
    return std::clamp(period, kMinFramePeriodUs, kMaxFramePeriodUs);
}

// Starts the times and counts anew but leaves m_avi alone, so an earlier export must have been
// ended first.
void VideoExport::Bind(const CQVGUID& camera, std::string cameraName, std::shared_ptr<CQVBubbleFilterStore> store,
                       const TStorePosition& position, uint64_t firstTime)
{
    m_camera = camera;
    m_cameraName = std::move(cameraName);
    m_store = std::move(store);
    m_cursor = position;
    m_frameTime.SetFileTime(firstTime);
    m_firstTime = m_frameTime;
    m_lastTime = m_frameTime;
    m_frameCount = 0;
    m_leftOut = 0;
}

bool VideoExport::ReadNext(CQVBubbleFilterVideoDecoder& decoder, CQVBuffer& jpeg)
{
    bool read = false;
    // !read stands first so that the cursor does not move past the frame just found. The loop also
    // ends, with false, when the thread is to stop or no store is bound.
    for (CQVBubble frame, picture;
         !read && !CQVThread::IsCurrentStopRequested() && m_store && m_store->ReadNext(m_cursor, frame);)
    {
        if (!IsVideoType(frame.GetType()))
            continue;
        read = decoder.Decode(frame, picture) && picture.GetPayload(jpeg) && DecodesWhole(jpeg);
        if (read)
            m_frameTime.SetFileTime(picture.GetTime());
        else
            ++m_leftOut;
    }
    // The buffer may still hold a picture that failed the check; a false result comes with an
    // empty one.
    if (!read)
        jpeg.Clear();
    m_lastTime = m_frameTime;
    return read;
}

bool VideoExport::TakeFirst(CQVBubbleFilterVideoDecoder& decoder, CQVBuffer& jpeg)
{
    if (DecodesWhole(jpeg))
        return true;
    ++m_leftOut;
    const bool read = ReadNext(decoder, jpeg);
    // The time from Bind belonged to the picture left out. Kept as the first time, it would
    // stretch the span and so the frame period.
    m_firstTime = m_frameTime;
    return read;
}

// The whole file is read at an eighth of the size, which costs little more than its entropy decoding and finds any damage.
bool VideoExport::DecodesWhole(const CQVBuffer& jpeg)
{
    CQVJpeg image;
    CQVBitmap pixels;
    return image.LoadBuffer(jpeg) && image.Decode(pixels, CQVJpeg::kMaxScale);
}

std::string VideoExport::MakeFileName(const std::string& user) const
{
    const std::string name = user + " - " + m_cameraName + " - " + m_frameTime.Format(kFileNameStyle, false) + ".avi";
    return ReplaceFileNameChars(name, ' ');
}

std::optional<std::string> VideoExport::OpenFile(const std::string& folder, const std::string& name)
{
    const std::optional<std::string> taken = ClaimFileName(folder, name);
    if (!taken)
        return std::nullopt;
    m_avi = std::make_unique<CQVAvi>();
    if (m_avi->Open(JoinPath(folder, *taken), CQVAvi::Mode::Write))
        return taken;
    m_avi.reset();
    // The claimed file would otherwise stay behind empty and keep its name taken.
    RemoveFile(JoinPath(folder, *taken));
    return std::nullopt;
}

bool VideoExport::WriteFrame(const CQVBuffer& frame)
{
    // A frame that the file refuses is not counted, since the count sets the frame period.
    if (!m_avi || !m_avi->WriteFrame(frame))
        return false;
    ++m_frameCount;
    return true;
}

// Does nothing when no file is open, so Unbind may call it again after a session has closed the
// file.
void VideoExport::CloseFile()
{
    if (!m_avi)
        return;
    if (m_leftOut > 0)
        QV_ERROR(mobile::kLogCategory, "video export of '%s': %d recorded pictures could not be decoded and were left out",
                 m_cameraName.c_str(), m_leftOut);
    // Must come before Close, which writes the index with this period. Without frames there is
    // none to set.
    if (m_frameCount > 0)
        m_avi->SetFramePeriodUs(GetFramePeriodUs(m_firstTime, m_lastTime, m_frameCount));
    m_avi->Close();
    m_avi.reset();
}

void VideoExport::Unbind()
{
    CloseFile();
    m_store.reset();
}

} // namespace mobile
