// A file name, an argument or an environment value, in the bytes that the operating system uses (normally UTF-8).
// It is a type of its own so that the server's Windows-1252 strings cannot reach the system unconverted: the server goes
// through ToNative and FromNative (System/NativeText.h). A value with no thread of its own.
#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <utility>

namespace platform
{

class NativeString
{
public:
    NativeString() = default;
    explicit NativeString(std::string bytes) : m_bytes(std::move(bytes)) {}
    explicit NativeString(std::string_view bytes) : m_bytes(bytes) {}
    explicit NativeString(const char* bytes) : m_bytes(bytes) {}

    const std::string& Bytes() const { return m_bytes; }
    bool IsEmpty() const { return m_bytes.empty(); }

    // For system calls. A name with a NUL inside would be cut there and name something else, so it is given as empty.
    const char* CStr() const { return m_bytes.find('\0') == std::string::npos ? m_bytes.c_str() : ""; }

    auto operator<=>(const NativeString&) const = default;

private:
    std::string m_bytes;
};

// Joins with exactly one '/'; an empty directory gives the name alone. Works on any ASCII-based encoding.
inline std::string JoinPath(std::string_view directory, std::string_view name)
{
    if (directory.empty())
        return std::string(name);
    while (directory.ends_with('/'))
        directory.remove_suffix(1);
    while (name.starts_with('/'))
        name.remove_prefix(1);
    return std::string(directory).append(1, '/').append(name);
}

inline NativeString operator/(const NativeString& directory, const NativeString& name)
{
    return NativeString(JoinPath(directory.Bytes(), name.Bytes()));
}

// For names that are ASCII literals.
inline NativeString operator/(const NativeString& directory, const char* name)
{
    return NativeString(JoinPath(directory.Bytes(), name));
}

} // namespace platform
