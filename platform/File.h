// An open file, and whole-file helpers. A failure leaves its reason in errno (LastError). A File has one owner and no lock;
// only ReadAt and WriteAt may run on several threads at once.
#pragma once

#include "platform/NativeString.h"
#include "platform/Poll.h"

#include <cstdint>
#include <optional>
#include <span>

namespace platform
{

inline int LastError()
{
    return errno;
}

std::string ErrorText(int error);

enum class Access
{
    Read,
    Write,
    ReadWrite
};

enum class Creation
{
    OpenExisting,
    OpenOrCreate,
    CreateOrEmpty,
    CreateNew // fails when the name exists
};

enum class Privacy
{
    Shared,   // what the umask allows
    OwnerOnly // 0600 for a file, 0700 for a directory
};

enum class SeekOrigin
{
    Start,
    Current,
    End
};

struct OpenOptions
{
    Access access = Access::Read;
    Creation creation = Creation::OpenExisting;
    Privacy privacy = Privacy::Shared;
    bool append = false;
    bool writeThrough = false;
    bool exclusive = false;   // fails with EWOULDBLOCK, before emptying anything, while another exclusive opener has the file
    bool followLink = true;   // concerns the last name of the path only
    bool regularOnly = false; // refuses with EINVAL, and without waiting for a writer, a FIFO, a device or a socket
};

class File
{
public:
    File() = default;
    explicit File(Descriptor descriptor) : m_descriptor(std::move(descriptor)) {}

    // A directory is refused.
    [[nodiscard]] bool Open(const NativeString& path, const OpenOptions& options = {});

    // Opens for reading a regular file that lies below `directory`; refuses ".." and every symbolic link in `relativePath`.
    [[nodiscard]] bool OpenBeneath(const NativeString& directory, const NativeString& relativePath);

    void Close()
    {
        m_descriptor.Reset();
        m_identity.reset();
    }
    bool IsOpen() const { return m_descriptor.IsOpen(); }
    int GetDescriptor() const { return m_descriptor.Get(); }

    // Each answers the count of bytes moved, which is short only at the end of the file (errno is then 0) or on an error.
    size_t Read(void* data, size_t size);
    size_t ReadAt(int64_t offset, void* data, size_t size) const;
    [[nodiscard]] size_t Write(const void* data, size_t size);
    [[nodiscard]] size_t WriteAt(int64_t offset, const void* data, size_t size);
    // The pieces one after the other, in as few calls as the system allows, from where they lie.
    [[nodiscard]] size_t WriteAt(int64_t offset, std::span<const std::span<const uint8_t>> pieces);

    [[nodiscard]] bool WriteAll(std::string_view bytes) { return Write(bytes.data(), bytes.size()) == bytes.size(); }

    // Nothing when the rest is longer than `maxSize` (EFBIG).
    std::optional<std::string> ReadToEnd(size_t maxSize);

    // Both answer -1 on failure.
    int64_t GetSize() const;
    int64_t Seek(int64_t distance, SeekOrigin origin = SeekOrigin::Start);

    [[nodiscard]] bool Truncate(int64_t size);

    // Gives the file the blocks for its first `bytes` without changing its size, so that writes there need no free space
    // later. EOPNOTSUPP where the file system cannot.
    [[nodiscard]] bool AllocateAhead(int64_t bytes);

    // Returns once the content is on the disk.
    [[nodiscard]] bool Sync();

    // Whether `path` still names this very file: false once it was deleted, or replaced by another one. A file that Open or
    // OpenBeneath opened knows who it is, and so asks the system about the path alone.
    bool IsLinkedAt(const NativeString& path) const;

private:
    // Which file an open descriptor is never changes, even once its path names another.
    struct Identity
    {
        uint64_t device = 0;
        uint64_t inode = 0;
    };

    std::optional<Identity> GetIdentity() const;

    Descriptor m_descriptor;
    std::optional<Identity> m_identity;
};

inline constexpr size_t kDefaultMaxFileSize = size_t{256} << 20;

// A regular file only: anything else answers nothing, with EINVAL.
std::optional<std::string> ReadWholeFile(const NativeString& path, size_t maxSize = kDefaultMaxFileSize);

// The temporary file that WriteFileAtomically writes beside the path: the path followed by this.
inline constexpr std::string_view kDraftSuffix = ".tmp";

// Goes through a synced temporary file, so that after a power cut the path holds either the old or the new content. Anything
// but a regular file in the place of the temporary file (a pipe, a directory, a link) fails the write at once; a file there
// that may not be opened is removed and made anew.
[[nodiscard]] bool WriteFileAtomically(const NativeString& path, std::string_view bytes, Privacy privacy = Privacy::Shared);

} // namespace platform
