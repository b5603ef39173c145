// Lists the entries of one directory that match a pattern such as "/data/*.dat", sorted by name. Only the last name of the
// pattern may hold '*' and '?'; case does not count, and "*.*" also matches names without a dot. The listing is taken at the
// start, so entries may be deleted on the way. One owner, no lock. Used on the thread of its owner alone.
#pragma once

#include "System/QVObject.h"

#include <vector>

struct FoundFile
{
    std::string name;
    bool isDirectory = false; // never a link to one, so that a walk stays inside its tree
    bool isLink = false;
};

// The whole listing at once, without "." and "..". Empty, too, when the directory cannot be read.
std::vector<FoundFile> FindFiles(std::string_view directory, std::string_view namePattern = "*");

bool MatchesFilePattern(std::string_view name, std::string_view pattern);

class CQVFindFile : public CQVObject
{
public:
    static constexpr uint32_t kReadOnly = 1;
    static constexpr uint32_t kHidden = 2;
    static constexpr uint32_t kDirectory = 0x10;

    std::string_view GetClassName() const override { return "CQVFindFile"; }

    // False when nothing matches. "." and ".." are listed like any other entry.
    static bool FindFirst(std::string_view pattern, CQVFindFile& finder);
    bool FindNext();

    // Whether the current entry has any of the bits.
    bool HasAttribute(uint32_t bits) const;
    std::string GetFileName() const { return m_current.name; }

private:
    bool IsReadOnly() const;

    std::string m_directory;
    std::vector<FoundFile> m_entries;
    size_t m_next = 0;
    FoundFile m_current;
};
