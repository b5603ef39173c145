#include "System/IO/QVFile.h"

#include "System/Log.h"
#include "System/NativeText.h"

platform::Access CQVFile::GetAccess(uint32_t flags)
{
    switch (flags & (kWrite | kReadWrite))
    {
    case kWrite: return platform::Access::Write;
    case kReadWrite: return platform::Access::ReadWrite;
    default: return platform::Access::Read;
    }
}

bool CQVFile::Open(std::string_view path, uint32_t flags)
{
    const std::string name(path); // `path` may be our own, which Close empties
    platform::OpenOptions options{.access = GetAccess(flags),
                                  .privacy = flags & kPrivate ? platform::Privacy::OwnerOnly : platform::Privacy::Shared,
                                  .writeThrough = (flags & kWriteThrough) != 0,
                                  .exclusive = (flags & kExclusive) != 0,
                                  .regularOnly = (flags & kRegularOnly) != 0};
    if (flags & kCreate)
        options.creation = flags & kKeepContent ? platform::Creation::OpenOrCreate : platform::Creation::CreateOrEmpty;
    Close();
    platform::File file;
    Check(file.Open(ToNative(name), options));
    if ((flags & kQuiet) != 0 && !file.IsOpen())
        return false;
    return Attach(name, std::move(file));
}

bool CQVFile::Attach(std::string_view path, platform::File file)
{
    if (!Check(file.IsOpen()))
    {
        QV_WARNING("storage", "create file '%.*s' failed : %d", QV_TEXT(path), m_lastError);
        return false;
    }
    m_file = std::move(file);
    m_path = path;
    return true;
}

bool CQVFile::IsLinkedAtItsPath() const
{
    return IsOpen() && m_file.IsLinkedAt(ToNative(m_path));
}

void CQVFile::Close()
{
    m_file.Close();
    m_path.clear();
}

bool CQVFile::Check(bool succeeded)
{
    if (!succeeded && platform::LastError() != 0)
        m_lastError = platform::LastError();
    return succeeded;
}

size_t CQVFile::ReadBytes(void* data, size_t size)
{
    const size_t count = m_file.Read(data, size);
    Check(count == size);
    return count;
}

size_t CQVFile::WriteBytes(const void* data, size_t size)
{
    const size_t count = m_file.Write(data, size);
    Check(count == size);
    return count;
}

bool CQVFile::ReadAllAt(int64_t offset, MutableByteSpan bytes)
{
    return IsOpen() && Check(m_file.ReadAt(offset, bytes.data(), bytes.size()) == bytes.size());
}

bool CQVFile::WriteAllAt(int64_t offset, ByteSpan bytes)
{
    return IsOpen() && Check(m_file.WriteAt(offset, bytes.data(), bytes.size()) == bytes.size());
}

bool CQVFile::WriteAllAt(int64_t offset, std::span<const ByteSpan> pieces, size_t size)
{
    return IsOpen() && Check(m_file.WriteAt(offset, pieces) == size);
}

bool CQVFile::Flush()
{
    return IsOpen() && Check(m_file.Sync());
}

bool CQVFile::Truncate(int64_t size)
{
    return IsOpen() && Check(m_file.Truncate(size));
}
