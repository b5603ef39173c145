// Folders, files and ports for one test. Paths are native bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace test
{

// A fresh folder (0700) that is deleted with the object.
class TempDir
{
public:
    TempDir();
    explicit TempDir(const std::string& parent); // made within `parent`
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return m_path; }
    std::string Path(std::string_view name) const { return m_path + "/" + std::string(name); }
    std::string MakeDirectory(std::string_view name) const;

private:
    std::string m_path;
    int m_owner; // a forked child must not delete its parent's folder
};

std::string SourcePath(std::string_view relative); // a file of the source tree, such as "tests/peers/x.py"
std::string ProgramPath(std::string_view name);    // a program of this build

std::string ReadFile(const std::string& path); // empty when it cannot be read
void WriteFile(const std::string& path, std::string_view bytes);

// The first of `count` consecutive ports, free for TCP and UDP and reserved against other tests until this process ends. It is
// even, and lies below the ephemeral range, so that no outgoing connection can take it in the meantime, unless the tests of the
// machine crowd that range: it is then one that the system gives.
uint16_t FreePort(int count = 1);

} // namespace test
