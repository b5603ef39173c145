// An open file, named by a Windows-1252 path. Failures are results; a failed Open is also logged. It belongs to one owner and has
// no lock. Nothing here keeps a file from being read, renamed or deleted by others. Used on the thread of its owner alone.
#pragma once

#include "System/Buffer/Bytes.h"
#include "System/QVObject.h"
#include "platform/File.h"

using platform::SeekOrigin;

class CQVFile : public CQVObject
{
public:
    // One access mode, combined with any of the flags. Other bits are ignored.
    static constexpr uint32_t kRead = 0;
    static constexpr uint32_t kWrite = 1;
    static constexpr uint32_t kReadWrite = 2;
    static constexpr uint32_t kCreate = 0x1000;        // a new, empty file; without it the file must exist
    static constexpr uint32_t kKeepContent = 0x2000;   // with kCreate: an existing file is opened as it is
    static constexpr uint32_t kWriteThrough = 0x20000; // every write waits for the disk
    static constexpr uint32_t kPrivate = 0x100000;     // for secrets: 0600
    static constexpr uint32_t kExclusive = 0x200000;   // fails while another kExclusive opener, of any process, has the file
    static constexpr uint32_t kQuiet = 0x400000;       // a failed Open is the caller's to log
    // A regular file only: a pipe, a device or a socket in its place fails at once (EINVAL), where waiting for its other end
    // would hold the owner for good.
    static constexpr uint32_t kRegularOnly = 0x800000;

    std::string_view GetClassName() const override { return "CQVFile"; }

    [[nodiscard]] bool Open(std::string_view path, uint32_t flags = kRead);
    void Close();
    bool IsOpen() const { return m_file.IsOpen(); }
    const std::string& GetPath() const { return m_path; } // empty while closed
    int GetDescriptor() const { return m_file.GetDescriptor(); }
    bool IsLinkedAtItsPath() const; // false once the file was deleted or replaced; one system call for each

    // The errno of the last failure; a later success does not clear it.
    int GetLastError() const { return m_lastError; }

    // Each answers the count of bytes moved. For a file, a short count means its end or an error.
    size_t Read(void* data, size_t size) { return IsOpen() ? ReadBytes(data, size) : 0; }
    size_t Read(MutableByteSpan bytes) { return Read(bytes.data(), bytes.size()); }
    [[nodiscard]] size_t Write(const void* data, size_t size) { return IsOpen() ? WriteBytes(data, size) : 0; }
    [[nodiscard]] size_t Write(ByteSpan bytes) { return Write(bytes.data(), bytes.size()); }
    [[nodiscard]] size_t WriteString(std::string_view text) { return Write(text.data(), text.size()); }

    // True when every byte was moved. The "At" forms leave the position alone.
    [[nodiscard]] bool ReadAll(MutableByteSpan bytes) { return Read(bytes) == bytes.size(); }
    [[nodiscard]] bool WriteAll(ByteSpan bytes) { return Write(bytes) == bytes.size(); }
    [[nodiscard]] bool WriteAll(std::string_view text) { return WriteAll(AsBytes(text)); }
    [[nodiscard]] bool ReadAllAt(int64_t offset, MutableByteSpan bytes);
    [[nodiscard]] bool WriteAllAt(int64_t offset, ByteSpan bytes);
    [[nodiscard]] bool WriteAllAt(int64_t offset, std::span<const ByteSpan> pieces, size_t size); // `size`: theirs in all

    // Returns once the content is on the disk, which can take long.
    [[nodiscard]] virtual bool Flush();
    [[nodiscard]] bool Truncate(int64_t size);

    // All three answer -1 when the file is closed, and on failure.
    int64_t GetSize() const { return m_file.GetSize(); }
    int64_t Seek(int64_t distance, SeekOrigin origin = SeekOrigin::Start) { return m_file.Seek(distance, origin); }
    int64_t GetPosition() { return Seek(0, SeekOrigin::Current); }

protected:
    static platform::Access GetAccess(uint32_t flags);

    // Ends an opening, with its log line and last error when `file` is closed.
    bool Attach(std::string_view path, platform::File file);

    // Keeps errno as the last error unless `succeeded`, which it returns.
    bool Check(bool succeeded);

    virtual size_t ReadBytes(void* data, size_t size);
    virtual size_t WriteBytes(const void* data, size_t size);

private:
    platform::File m_file;
    std::string m_path;
    int m_lastError = 0;
};
