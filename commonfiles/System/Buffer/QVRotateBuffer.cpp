#include "System/Buffer/QVRotateBuffer.h"

#include "System/Log.h"

#include <algorithm>

void CQVRotateBuffer::Init(size_t size, bool growable, size_t maxSize)
{
    const std::lock_guard lock(m_mutex);
    m_growable = growable;
    m_maxSize = maxSize;
    m_overflow = false;
    m_readPosition = m_used = 0;
    size = std::min(size, maxSize);
    if (size != m_storage.GetSize())
        m_storage = CQVBuffer(size);
}

void CQVRotateBuffer::Clear()
{
    const std::lock_guard lock(m_mutex);
    Consume(m_used);
}

bool CQVRotateBuffer::Write(ByteSpan bytes)
{
    if (bytes.empty())
        return true;
    std::unique_lock lock(m_mutex);
    if (!MakeRoom(bytes.size()))
    {
        m_overflow = true;
        QV_ERROR("system", "rotate buffer overflow");
        return false;
    }

    const size_t position = (m_readPosition + m_used) % m_storage.GetSize();
    const size_t beforeWrap = std::min(bytes.size(), m_storage.GetSize() - position);
    CopyBytes(bytes.first(beforeWrap), m_storage.GetDataAt(position));
    CopyBytes(bytes.subspan(beforeWrap), m_storage.GetData());
    m_used += bytes.size();
    lock.unlock();
    m_written.Notify();
    return true;
}

// The ring at least doubles, so that a long message arriving in small pieces is not moved, and logged, for each of them.
bool CQVRotateBuffer::MakeRoom(size_t count)
{
    const size_t needed = m_used + count + 1;
    if (needed <= m_storage.GetSize())
        return true;
    if (!m_growable || needed > m_maxSize)
        return false;

    CQVBuffer larger(std::clamp(2 * m_storage.GetSize(), needed, m_maxSize));
    QV_WARNING("system", "resize rotate buffer to %zu bytes", larger.GetSize());
    CopyOut(larger, 0);
    m_storage = std::move(larger);
    m_readPosition = 0;
    return true;
}

bool CQVRotateBuffer::HasOverflowed() const
{
    const std::lock_guard lock(m_mutex);
    return m_overflow;
}

size_t CQVRotateBuffer::GetAvailable() const
{
    const std::lock_guard lock(m_mutex);
    return m_used;
}

size_t CQVRotateBuffer::GetRoom() const
{
    const std::lock_guard lock(m_mutex);
    const size_t limit = m_growable ? m_maxSize : m_storage.GetSize();
    return limit == 0 ? 0 : limit - m_used - 1;
}

size_t CQVRotateBuffer::GetSize() const
{
    const std::lock_guard lock(m_mutex);
    return m_storage.GetSize();
}

size_t CQVRotateBuffer::Read(MutableByteSpan target, bool consume)
{
    const std::lock_guard lock(m_mutex);
    return Take(target, consume);
}

bool CQVRotateBuffer::ReadExact(MutableByteSpan target, bool consume)
{
    const std::lock_guard lock(m_mutex);
    return target.size() <= m_used && Take(target, consume) == target.size();
}

size_t CQVRotateBuffer::PeekAt(MutableByteSpan target, size_t offset) const
{
    const std::lock_guard lock(m_mutex);
    return CopyOut(target, offset);
}

size_t CQVRotateBuffer::AppendTo(CQVBuffer& target, size_t limit, bool consume)
{
    const std::lock_guard lock(m_mutex);
    return Take(target.Extend(std::min(limit, m_used)), consume);
}

size_t CQVRotateBuffer::Skip(size_t count)
{
    const std::lock_guard lock(m_mutex);
    count = std::min(count, m_used);
    Consume(count);
    return count;
}

size_t CQVRotateBuffer::Take(MutableByteSpan target, bool consume)
{
    const size_t count = CopyOut(target, 0);
    if (consume)
        Consume(count);
    return count;
}

size_t CQVRotateBuffer::CopyOut(MutableByteSpan target, size_t offset) const
{
    if (offset >= m_used)
        return 0;
    const size_t count = std::min(target.size(), m_used - offset);
    const ByteSpan beforeWrap = m_storage.GetSpan((m_readPosition + offset) % m_storage.GetSize(), count);
    CopyBytes(beforeWrap, target.data());
    CopyBytes(m_storage.GetSpan(0, count - beforeWrap.size()), target.data() + beforeWrap.size());
    return count;
}

// An emptied ring starts again at its front, so a reader that keeps up touches only a few warm pages of it.
void CQVRotateBuffer::Consume(size_t count)
{
    m_used -= count;
    m_readPosition = m_used == 0 ? 0 : (m_readPosition + count) % m_storage.GetSize();
}
