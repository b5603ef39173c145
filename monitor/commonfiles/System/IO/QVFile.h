// Files and directories, as platform/ gives them, with every failure in the trace log. An object belongs to one thread at a time.
#pragma once

#include "platform/FileSystem.h"

#include <span>

namespace Monitor
{

class CQVFile
{
public:
    // The monitor runs as root: what it writes never goes through a symbolic link that somebody has put in place of the file.
    struct Mode
    {
        static constexpr platform::OpenOptions Read{};
        static constexpr platform::OpenOptions Create{
            .access = platform::Access::Write, .creation = platform::Creation::CreateOrEmpty, .followLink = false};
        static constexpr platform::OpenOptions Append{
            .access = platform::Access::Write, .creation = platform::Creation::OpenOrCreate, .append = true, .followLink = false};
    };

    [[nodiscard]] bool Open(const std::string& path, const platform::OpenOptions& mode);
    void Close() { m_file.Close(); }
    bool IsOpen() const { return m_file.IsOpen(); }
    int GetLastError() const { return m_lastError; }

    // Both answer the count of bytes moved: 0 while the file is closed.
    size_t Read(std::span<char> bytes);
    size_t Write(std::string_view bytes);
    // All of the bytes at the end of the file, or none: what a full disk lets through of them is taken back.
    [[nodiscard]] bool WriteWhole(std::string_view bytes);

    void Flush();
    void Seek(int64_t offset, platform::SeekOrigin origin) { m_file.Seek(offset, origin); }
    int64_t GetSize() const { return m_file.GetSize(); } // -1 when it is not known

    static bool Exists(const std::string& path) { return platform::Exists(platform::NativeString(path)); }
    static bool IsDirectory(const std::string& path) { return platform::IsDirectory(platform::NativeString(path)); }
    static bool CreateDirectory(const std::string& path);
    static bool CreateDirectories(const std::string& path); // every missing level
    static bool Delete(const std::string& path);
    static bool Replace(const std::string& path, std::string_view bytes); // a power cut leaves the old content or the new

private:
    void KeepErrorUnless(bool succeeded);

    platform::File m_file;
    int m_lastError = 0;
};

// The entries of a directory whose names fit a shell pattern, in order of name: for (const auto& entry : CQVFindFile(folder)).
class CQVFindFile
{
public:
    explicit CQVFindFile(const std::string& directory, const char* pattern = "*");

    auto begin() const { return m_entries.begin(); }
    auto end() const { return m_entries.end(); }

private:
    std::vector<platform::DirectoryEntry> m_entries;
};

} // namespace Monitor
