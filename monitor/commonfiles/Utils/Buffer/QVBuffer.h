// Bytes on their way to or from a file, a pipe or a socket. Its memory shows in CQVMemory. It has no lock of its own.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace Monitor
{

class CQVBuffer
{
public:
    static constexpr size_t kNotFound = std::string_view::npos;

    CQVBuffer() = default;
    ~CQVBuffer();
    CQVBuffer(const CQVBuffer&) = delete;
    CQVBuffer& operator=(const CQVBuffer&) = delete;

    size_t GetSize() const { return m_bytes.size(); }
    std::string_view View() const { return m_bytes; }
    std::span<char> Span() { return m_bytes; }
    std::string ToString() const; // up to the first zero byte

    // Both keep the content, and leave the buffer as it was when memory runs out.
    bool SetSize(size_t size);
    bool Append(std::string_view bytes);

    void Clear() { m_bytes.clear(); }
    void RemoveHead(size_t count);      // nothing when it holds fewer
    std::string TakeHead(size_t count); // the same, answering the bytes

    std::optional<std::string> ReadStringAt(size_t offset, size_t count) const;
    size_t FindString(std::string_view text, size_t start = 0) const;
    size_t FindStringNoCase(std::string_view text, size_t start = 0) const;

    bool SaveToFile(const std::string& path) const;
    [[nodiscard]] bool LoadFromFile(const std::string& path);

private:
    bool Reserve(size_t size);

    std::string m_bytes;
    size_t m_accounted = 0;
};

} // namespace Monitor
