// The download of one export file, sent in chunks of 8 KiB. It reads no further than the size that the file had when it was
// opened, so a file that still grows ends where it stood, and it tells once that the whole file has gone.
//
// The session owns it; only the connection's thread "CQVMobileSocket" touches it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class CQVBuffer;

namespace platform
{
class File;
}

namespace mobile
{

class Download
{
public:
    Download();
    ~Download();
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    // Opens `name`, a regular file right in `folder` that is reached through no link, and reads its first chunk.
    [[nodiscard]] bool Open(const std::string& folder, const std::string& name, CQVBuffer& chunk);
    // The next chunk, empty once the file has gone or was closed.
    void ReadNext(CQVBuffer& chunk);
    // How much has gone, in percent.
    uint8_t GetProgress() const;
    bool IsComplete() const { return m_sent >= m_size; }
    // True the first time that it is asked once the file has gone whole; the file is then closed.
    [[nodiscard]] bool TakeCompletion();
    void Close();
    // Forgets the file and what was sent of it.
    void Reset();

    // The chunk that the open and each read send.
    static constexpr size_t kChunkSize = 8192;

private:
    std::unique_ptr<platform::File> m_file;
    uint64_t m_size = 0;
    uint64_t m_sent = 0;
    bool m_completed = false;
};

} // namespace mobile
