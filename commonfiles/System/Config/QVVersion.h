// A version number major.minor.build.revision, of eight bits a part. A plain value. It has no thread of its own.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

class CQVVersion
{
public:
    constexpr CQVVersion() = default;
    constexpr CQVVersion(int major, int minor, int build, int revision)
        : m_major(static_cast<uint8_t>(major)), m_minor(static_cast<uint8_t>(minor)), m_build(static_cast<uint8_t>(build)),
          m_revision(static_cast<uint8_t>(revision))
    {
    }

    constexpr void Set(int major, int minor, int build, int revision) { *this = {major, minor, build, revision}; }
    constexpr uint8_t GetMajor() const { return m_major; }
    constexpr uint8_t GetMinor() const { return m_minor; }
    constexpr uint8_t GetBuild() const { return m_build; }
    constexpr uint8_t GetRevision() const { return m_revision; }

    // The form that files hold. The revision comes before the build, so packed values do not sort as versions do.
    constexpr uint32_t GetPacked() const
    {
        return uint32_t{m_major} << 24 | uint32_t{m_minor} << 16 | uint32_t{m_revision} << 8 | m_build;
    }
    static constexpr CQVVersion FromPacked(uint32_t packed)
    {
        const auto part = [packed](int shift) { return static_cast<uint8_t>(packed >> shift); };
        return {part(24), part(16), part(0), part(8)};
    }

    std::string ToString() const;
    void FromString(std::string_view text); // parts that cannot be read are 0

    constexpr auto operator<=>(const CQVVersion&) const = default;
    constexpr bool IsNewerThan(const CQVVersion& other) const { return *this > other; }
    constexpr bool IsOlderThan(const CQVVersion& other) const { return *this < other; }
    constexpr bool IsGreaterThan(int major, int minor, int build, int revision) const
    {
        return IsNewerThan({major, minor, build, revision});
    }
    constexpr bool IsLessThan(int major, int minor, int build, int revision) const
    {
        return IsOlderThan({major, minor, build, revision});
    }
    constexpr bool IsAtLeast(int major, int minor, int build, int revision) const
    {
        return !IsLessThan(major, minor, build, revision);
    }

private:
    uint8_t m_major = 0;
    uint8_t m_minor = 0;
    uint8_t m_build = 0;
    uint8_t m_revision = 0;
};
