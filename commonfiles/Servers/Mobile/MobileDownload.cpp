// The chunks of a download.
#include "Servers/Mobile/MobileDownload.h"

#include "System/Buffer/QVBuffer.h"
#include "System/NativeText.h"
#include "platform/File.h"

namespace mobile
{

Download::Download() = default;
Download::~Download() = default;

bool Download::Open(const std::string& folder, const std::string& name, CQVBuffer& chunk)
{
    // Done first, so that a failed open leaves no file and zero counters behind.
    Reset();
    auto file = std::make_unique<platform::File>();
    if (folder.empty() || !file->OpenBeneath(ToNative(folder), ToNative(name)))
        return false;
    m_size = static_cast<uint64_t>(std::max<int64_t>(file->GetSize(), 0));
    chunk.Resize(static_cast<size_t>(std::min<uint64_t>(kChunkSize, m_size)));
    // The second Resize cuts the chunk to what was really read, and only that counts as sent.
    chunk.Resize(file->Read(chunk.GetData(), chunk.GetSize()));
    m_sent += chunk.GetSize();
    m_file = std::move(file);
    return true;
}

void Download::ReadNext(CQVBuffer& chunk)
{
    // The chunk is not touched here, so the caller must pass in an empty one.
    if (!m_file || m_sent >= m_size)
        return;
    chunk.Resize(static_cast<size_t>(std::min<uint64_t>(kChunkSize, m_size - m_sent)));
    chunk.Resize(m_file->ReadAt(static_cast<int64_t>(m_sent), chunk.GetData(), chunk.GetSize()));
    m_sent += chunk.GetSize();
}

uint8_t Download::GetProgress() const
{
    // Multiplied before dividing to keep whole percents: 8192 of 20000 bytes gives 40.
    return static_cast<uint8_t>(m_size == 0 ? 0 : m_sent * 100 / m_size);
}

bool Download::TakeCompletion()
{
    if (!IsComplete())
        return false;
    // Closing keeps the counters, so the download still counts as complete and later calls answer
    // false through m_completed.
    Close();
    const bool first = !m_completed;
    m_completed = true;
    return first;
}

void Download::Close()
{
    m_file.reset();
}

void Download::Reset()
{
    m_file.reset();
    m_size = 0;
    m_sent = 0;
    m_completed = false;
}

} // namespace mobile
