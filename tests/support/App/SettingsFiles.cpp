/*
 * Settings go through real files, in a temporary folder that each call makes for itself. The two
 * writers run the caller's callback inside an open branch, save, and return what the file then
 * holds. The loader does the reverse, and the fixture function keeps such bytes in the source
 * tree.
 */
#include "support/App/SettingsFiles.h"

#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "support/Places.h"

#include <cstdlib>

namespace
{

constexpr std::string_view kBranch = "SETTINGS";
constexpr std::string_view kTreeFile = "config.tvx";

} // namespace

namespace test
{

std::string TreeFileBytes(const std::function<void(CQVTVX&)>& save)
{
    const TempDir folder;
    CQVTVX tree;
    // Save takes no path, so Load comes first to name the file, though the new folder holds none
    // yet.
    if (!tree.Load(folder.Path(), kTreeFile))
        return {};
    {
        // The handle lives only in this block, so it is destroyed before Save runs.
        const auto branch = tree.WriteBranch(kBranch);
        save(tree);
    }
    return !tree.Save() ? std::string() : ReadFile(folder.Path(std::string(kTreeFile)));
}

std::string XmlFileBytes(const std::function<void(CQVConfigFile&)>& save)
{
    const TempDir folder;
    CQVConfigFile file;
    {
        const auto node = file.WriteNode(kBranch);
        save(file);
    }
    return !file.Save(folder.Path("config.xml")) ? std::string() : ReadFile(folder.Path("config.xml"));
}

bool LoadTreeFileBytes(const std::string& bytes, const std::function<void(CQVTVX&)>& load)
{
    const TempDir folder;
    WriteFile(folder.Path(std::string(kTreeFile)), bytes);
    CQVTVX tree;
    if (!tree.Load(folder.Path(), kTreeFile))
        return false;
    const auto branch = tree.ReadBranch(kBranch);
    if (!branch)
        return false;
    load(tree);
    return true;
}

std::string SettingsFixture(std::string_view name, const std::string& bytes)
{
    const std::string path = SourcePath("tests/fixtures/settings/" + std::string(name));
    // Only the exact value "1" writes.
    if (const char* write = std::getenv("TOVU_WRITE_FIXTURES"); write && std::string_view(write) == "1")
        WriteFile(path, bytes);
    return ReadFile(path);
}

} // namespace test
