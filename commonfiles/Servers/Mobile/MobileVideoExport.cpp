// The state of a video export and the file it writes.
#include "Servers/Mobile/MobileVideoExport.h"

#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Store/QVBubbleFilterStore.h"
#include "System/Text/PathText.h"
#include "Video/QVAvi.h"

namespace mobile
{

namespace
{

constexpr int64_t kMinFramePeriodUs = 30'000;
constexpr int64_t kMaxFramePeriodUs = 1'000'000;
constexpr int kFileNameStyle = 14;

} // namespace

VideoExport::VideoExport() = default;
VideoExport::~VideoExport() = default;

int64_t VideoExport::GetFramePeriodUs(const CQVTime& first, const CQVTime& last, int frameCount)
{
    constexpr int64_t kUnitsPerUs = 10; // of a file time
    const int64_t span = std::max<int64_t>(static_cast<int64_t>(last.GetFileTime() - first.GetFileTime()), 0);
    const int64_t intervals = std::max(frameCount - 1, 1);
    const int64_t period = (span + intervals * kUnitsPerUs / 2) / (intervals * kUnitsPerUs);
    return std::clamp(period, kMinFramePeriodUs, kMaxFramePeriodUs);
}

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
}

bool VideoExport::ReadNext(CQVBubbleFilterVideoDecoder& decoder, CQVBuffer& jpeg)
{
    CQVBubble frame;
    CQVBubble picture;
    const bool read = m_store && m_store->ReadNext(m_cursor, frame) && decoder.Decode(frame, picture) && picture.GetPayload(jpeg);
    if (read)
        m_frameTime.SetFileTime(picture.GetTime());
    m_lastTime = m_frameTime;
    return read;
}

std::string VideoExport::MakeFileName(const std::string& user) const
{
    const std::string name = user + " - " + m_cameraName + " - " + m_frameTime.Format(kFileNameStyle, false) + ".avi";
    return ReplaceFileNameChars(name, ' ');
}

bool VideoExport::OpenFile(const std::string& path)
{
    m_avi = std::make_unique<CQVAvi>();
    if (!m_avi->Open(path, CQVAvi::Mode::Write))
        m_avi.reset();
    return m_avi != nullptr;
}

bool VideoExport::WriteFrame(const CQVBuffer& frame)
{
    if (!m_avi || !m_avi->WriteFrame(frame))
        return false;
    ++m_frameCount;
    return true;
}

void VideoExport::CloseFile()
{
    if (!m_avi)
        return;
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
