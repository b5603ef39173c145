#include "monitor/commonfiles/Utils/Buffer/QVBuffer.h"

#include "monitor/commonfiles/System/IO/QVFile.h"
#include "monitor/commonfiles/System/QVApp.h"
#include "monitor/commonfiles/System/QVLog.h"
#include "monitor/commonfiles/System/QVMemory.h"
#include "monitor/commonfiles/Text/QVText.h"

namespace Monitor
{
namespace
{
constexpr size_t kMebibyte = 1 << 20;
constexpr size_t kBigBuffer = 100 * kMebibyte;
} // namespace

CQVBuffer::~CQVBuffer()
{
    CQVMemory::Get().Free(m_accounted);
}

bool CQVBuffer::Reserve(size_t size)
{
    if (size <= m_bytes.capacity())
        return true;
    try
    {
        m_bytes.reserve(size);
    }
    catch (const std::exception&)
    {
        LogError("system", "memory allocation impossible size %zu", size);
        CQVApp::CrashCallback(CrashCode::BufferAllocation, static_cast<int32_t>(size));
        return false;
    }
    CQVMemory::Get().Allocate(m_bytes.capacity());
    CQVMemory::Get().Free(std::exchange(m_accounted, m_bytes.capacity()));
    if (m_accounted > kBigBuffer)
        LogWarning("buffer", "buffer allocation big size : %zuMio of %zuMio", GetSize() / kMebibyte, m_accounted / kMebibyte);
    return true;
}

bool CQVBuffer::SetSize(size_t size)
{
    const bool room = Reserve(size);
    if (room)
        m_bytes.resize(size);
    return room;
}

bool CQVBuffer::Append(std::string_view bytes)
{
    const bool room = Reserve(GetSize() + bytes.size());
    if (room)
        m_bytes += bytes;
    return room;
}

void CQVBuffer::RemoveHead(size_t count)
{
    if (count <= GetSize())
        m_bytes.erase(0, count);
}

std::string CQVBuffer::TakeHead(size_t count)
{
    std::string head = ReadStringAt(0, count).value_or("");
    RemoveHead(count);
    return head;
}

std::string CQVBuffer::ToString() const
{
    return std::string(UpToFirstZero(m_bytes));
}

std::optional<std::string> CQVBuffer::ReadStringAt(size_t offset, size_t count) const
{
    if (count == 0)
        return "";
    if (offset > GetSize() || count > GetSize() - offset)
        return std::nullopt;
    return m_bytes.substr(offset, count);
}

size_t CQVBuffer::FindString(std::string_view text, size_t start) const
{
    return text.empty() ? 0 : m_bytes.find(text, start);
}

size_t CQVBuffer::FindStringNoCase(std::string_view text, size_t start) const
{
    return text.empty() ? 0 : ToLowerLatin1(m_bytes).find(ToLowerLatin1(text), start);
}

bool CQVBuffer::SaveToFile(const std::string& path) const
{
    CQVFile file;
    return file.Open(path, CQVFile::Mode::Create) && file.Write(m_bytes) == GetSize();
}

bool CQVBuffer::LoadFromFile(const std::string& path)
{
    Clear();
    CQVFile file;
    const int64_t size = file.Open(path, CQVFile::Mode::Read) ? file.GetSize() : -1;
    if (size >= 0 && size <= INT32_MAX && SetSize(size) && file.Read(m_bytes) == GetSize())
        return true;
    Clear();
    return false;
}

} // namespace Monitor
