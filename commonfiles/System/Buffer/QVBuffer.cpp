#include "System/Buffer/QVBuffer.h"

#include "System/Buffer/ByteIO.h"
#include "System/Log.h"
#include "System/QVExceptionHandler.h"
#include "System/QVMemory.h"
#include "System/Text/Text.h"

#include <array>
#include <cstdio>
#include <limits>

namespace
{

constexpr uint32_t kAllocationFailureStatus = 0xC0000409;
constexpr size_t kNotableBlock = 1024 * 1024;
constexpr size_t kAlarmingBlock = 10 * kNotableBlock;
constexpr size_t kLargestSize = std::numeric_limits<size_t>::max() / 4; // no sum of such sizes wraps

[[noreturn]] void FailAllocation(size_t size)
{
    char line[64];
    std::snprintf(line, sizeof line, "impossible memory allocation %zu bytes", size);
    logging::WriteFatal(line);
    CQVExceptionHandler::Raise(CrashCode::Exception, kAllocationFailureStatus);
}

size_t Checked(size_t size)
{
    if (size > kLargestSize)
        FailAllocation(size);
    return size;
}

uint8_t* Allocate(size_t size)
{
    void* block = CQVMemory::Instance().Alloc(Checked(size));
    if (!block)
        FailAllocation(size);
    if (size >= kNotableBlock)
        QV_INFO("system", "memory allocation > 1Mb : %zu bytes", size);
    if (size >= kAlarmingBlock)
        QV_WARNING("system", "memory allocation > 10Mb : %zu bytes", size);
    return static_cast<uint8_t*>(block);
}

template <class T>
bool ReadIntegerAt(ByteSpan bytes, T& value)
{
    if (bytes.size() < sizeof(T))
        return false;
    value = LoadInteger<T>(bytes.data());
    return true;
}

} // namespace

CQVBuffer::CQVBuffer(size_t size)
{
    Reserve(size);
    m_size = size;
}

CQVBuffer::~CQVBuffer()
{
    Reset();
}

CQVBuffer& CQVBuffer::operator=(const CQVBuffer& other)
{
    SetData(other);
    return *this;
}

CQVBuffer& CQVBuffer::operator=(CQVBuffer&& other) noexcept
{
    CQVBuffer(std::move(other)).Swap(*this);
    return *this;
}

void CQVBuffer::Swap(CQVBuffer& other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
}

ByteSpan CQVBuffer::GetSpan(size_t offset, size_t count) const
{
    offset = std::min(offset, m_size);
    return {m_data + offset, std::min(count, m_size - offset)};
}

void CQVBuffer::SetSteps(size_t shrinkSlack, size_t growStep)
{
    m_shrinkSlack = static_cast<uint32_t>(std::clamp<size_t>(shrinkSlack, kMinimumStep, UINT32_MAX));
    m_growStep = static_cast<uint32_t>(std::clamp<size_t>(growStep, kMinimumStep, UINT32_MAX));
}

void CQVBuffer::Resize(size_t size, bool keep)
{
    // Memory goes back only when most of it is unused, so a buffer whose size wavers keeps its block.
    const bool tooSmall = size > m_capacity;
    const bool wasteful = size < m_capacity / 4 && m_capacity - size > size_t{m_shrinkSlack} + m_growStep;
    if (tooSmall || wasteful)
    {
        m_size = keep ? std::min(m_size, size) : 0;
        if (tooSmall)
            Grow(size - m_size);
        else
            Reallocate(size + m_growStep);
    }
    m_size = size;
}

void CQVBuffer::Reserve(size_t capacity)
{
    if (capacity > m_capacity)
        Reallocate(capacity);
}

void CQVBuffer::Grow(size_t extra)
{
    Reallocate(std::max(m_size + Checked(extra) + m_growStep, m_capacity + m_capacity / 2));
}

void CQVBuffer::Reallocate(size_t capacity)
{
    uint8_t* block = Allocate(capacity);
    CopyBytes(*this, block);
    CQVMemory::Instance().Free(std::exchange(m_data, block));
    m_capacity = capacity;
}

void CQVBuffer::Reset()
{
    if (m_data)
        CQVMemory::Instance().Free(std::exchange(m_data, nullptr));
    m_size = m_capacity = 0;
}

void CQVBuffer::Fill(uint8_t value)
{
    std::fill(begin(), end(), value);
}

void CQVBuffer::RemoveHead(size_t count)
{
    if (count == 0 || count > m_size)
        return;
    CopyBytes(GetSpan(count), m_data);
    m_size -= count;
}

void CQVBuffer::SetData(ByteSpan bytes)
{
    // Bytes that fit may be our own, so they are copied before the block can shrink. Those that do not fit cannot be.
    if (bytes.size() > m_capacity)
        Resize(bytes.size(), false);
    CopyBytes(bytes, m_data);
    m_size = bytes.size();
    Resize(m_size);
}

void CQVBuffer::WriteAt(ByteSpan bytes, size_t offset)
{
    const size_t end = Checked(offset) + bytes.size();
    if (end > m_capacity)
    {
        const bool ownBytes = std::less_equal{}(m_data, bytes.data()) && std::less{}(bytes.data(), m_data + m_size);
        const size_t ownOffset = ownBytes ? bytes.data() - m_data : 0;
        Grow(end - m_size);
        if (ownBytes)
            bytes = GetSpan(ownOffset, bytes.size());
    }
    if (offset > m_size)
        std::fill(m_data + m_size, m_data + offset, 0);
    CopyBytes(bytes, m_data + offset);
    m_size = std::max(m_size, end);
}

void CQVBuffer::Append(ByteSpan bytes)
{
    WriteAt(bytes, m_size);
}

void CQVBuffer::AppendGUID(const CQVGUID& guid)
{
    ByteWriter(*this).GUID(guid);
}

void CQVBuffer::AppendUInt16(uint16_t value)
{
    ByteWriter(*this).U16(value);
}

void CQVBuffer::AppendUInt32(uint32_t value)
{
    ByteWriter(*this).U32(value);
}

void CQVBuffer::AppendUInt64(uint64_t value)
{
    ByteWriter(*this).U64(value);
}

void CQVBuffer::AppendFloat(float value)
{
    ByteWriter(*this).F32(value);
}

bool CQVBuffer::ReadAt(MutableByteSpan target, size_t offset) const
{
    if (!target.empty() && !Holds(target.size(), offset))
        return false;
    CopyBytes(GetSpan(offset, target.size()), target.data());
    return true;
}

bool CQVBuffer::ReadStringAt(std::string& text, size_t count, size_t offset) const
{
    if (!Holds(count, offset))
        return false;
    text = AsTextUpToNul(GetSpan(offset, count));
    return true;
}

bool CQVBuffer::ReadGUIDAt(CQVGUID& guid, size_t offset) const
{
    if (!Holds(CQVGUID::kStoredSize, offset))
        return false;
    guid = ByteReader(GetSpan(offset)).GUID();
    return true;
}

bool CQVBuffer::ReadUInt8At(uint8_t& value, size_t offset) const
{
    return ReadIntegerAt(GetSpan(offset), value);
}

bool CQVBuffer::ReadUInt16At(uint16_t& value, size_t offset) const
{
    return ReadIntegerAt(GetSpan(offset), value);
}

bool CQVBuffer::ReadUInt32At(uint32_t& value, size_t offset) const
{
    return ReadIntegerAt(GetSpan(offset), value);
}

bool CQVBuffer::ReadUInt64At(uint64_t& value, size_t offset) const
{
    return ReadIntegerAt(GetSpan(offset), value);
}

size_t CQVBuffer::FindBytes(ByteSpan pattern, size_t start) const
{
    return pattern.empty() ? 0 : GetText().find(AsText(pattern), start);
}

size_t CQVBuffer::FindByte(uint8_t value, size_t start) const
{
    return FindBytes(std::array{value}, start);
}

size_t CQVBuffer::FindBytes2(uint8_t first, uint8_t second, size_t start) const
{
    return FindBytes(std::array{first, second}, start);
}

size_t CQVBuffer::FindBytes3(uint8_t first, uint8_t second, uint8_t third, size_t start) const
{
    return FindBytes(std::array{first, second, third}, start);
}

size_t CQVBuffer::FindBytes4(uint8_t first, uint8_t second, uint8_t third, uint8_t fourth, size_t start) const
{
    return FindBytes(std::array{first, second, third, fourth}, start);
}

size_t CQVBuffer::FindStringNoCase(std::string_view text, size_t start) const
{
    return text.empty() ? 0 : FindNoCase(GetText(), text, start);
}
