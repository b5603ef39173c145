// The configuration tree (config.tvx, docs/formats/config-tree.md): named branches and typed leaves, read and written through a
// cursor. The application owns the live one. No locks: one thread uses a tree at a time.
//
// An object is handed the tree with the cursor on its own branch. A class lists its settings once, in an exchange
// (SettingsArchive.h), which makes these moves for it; by hand they are:
//
//     tvx.AddInt("MODE", m_mode);                     tvx.GetInt("MODE", m_mode); // keeps its default when missing
//     tvx.AddString("PASS", m_pass, kScrambled);      tvx.GetString("PASS", m_pass, kScrambled);
//     for (const auto& zone : m_zones)                tvx.ForEachBranch("ZONE", [&] { m_zones.emplace_back().LoadTVX(tvx); });
//     {
//         const auto branch = tvx.WriteBranch("ZONE");
//         zone.SaveTVX(tvx);                          if (const auto branch = tvx.ReadBranch("MASK"))
//     }                                                   m_mask.LoadTVX(tvx);
#pragma once

#include "System/Config/ConfigCursor.h"
#include "System/Config/QVTVXItem.h"
#include "System/Config/QVVersion.h"
#include "System/QVObject.h"

#include <functional>
#include <optional>

class CQVBuffer;

// A node with an item is a leaf, any other a branch.
using CQVTVXTree = TConfigNode<std::optional<CQVTVXItem>>;

// A branch with all that lies below it, kept apart from any tree: for settings that this program cannot interpret and must not
// lose. Cheap to copy; null when nothing is kept.
using TKeptBranch = std::shared_ptr<const CQVTVXTree>;

class CQVTVX : public CQVObject
{
public:
    using Guard = CQVCursorGuard<CQVTVXTree>;

    CQVTVX();
    CQVTVX(const CQVTVX&) = delete;
    CQVTVX& operator=(const CQVTVX&) = delete;

    std::string_view GetClassName() const override { return "CQVTVX"; }

    // Reads the file, or its ".old" copy when it does not exist; with neither, the tree is empty. The cursor goes to the root.
    // A file that cannot be read, or is damaged, answers false and leaves the tree as it was. `check` tests the check word.
    [[nodiscard]] bool Load(std::string_view directory, std::string_view fileName, bool check = true);

    // Writes to the path of the last Load and keeps the previous file as ".old". On failure the current file is untouched.
    [[nodiscard]] bool Save();

    // Has the next Save first copy the present files aside, as it does after a failed Load: for a file that loads but that its
    // owner refuses.
    void MarkRejected() { m_rejected = true; }

    // The version of the program that wrote the file, for loaders that convert older data.
    const CQVVersion& GetVersion() const { return m_version; }
    void SetVersion(const CQVVersion& version) { m_version = version; }

    // Moving with a guard, which brings the cursor back.
    Guard WriteBranch(std::string_view name);   // a new last branch
    Guard ReplaceBranch(std::string_view name); // the same, in place of every branch of that name
    Guard ReadBranch(std::string_view name);    // the first branch of that name; tests as false when there is none
    void ForEachBranch(std::string_view name, const std::function<void()>& visit);

    // Moving by hand. A failed move leaves the cursor. "Next" goes on with the latest search, for a branch or a leaf, that was
    // made on the node under the cursor.
    void Root();
    bool Up();
    void AddBranch(std::string_view name);
    [[nodiscard]] bool FindBranch(std::string_view name);
    [[nodiscard]] bool FindNextBranch();
    void DeleteBranch(std::string_view name); // every child branch of that name
    void DeleteFromRoot(std::string_view name);

    // Keeping what cannot be interpreted. None of these moves the cursor.
    TKeptBranch KeepBranch() const;                // a copy of the branch under the cursor
    void AddKeptBranch(const TKeptBranch& kept);   // as a new child, under its own name
    void AddKeptContents(const TKeptBranch& kept); // its children, into the branch under the cursor

    // Each appends a leaf, even when one of that name exists. Numbers may be bool, enums, integers or std::atomic of these.
    template <ConfigVariable T>
    void AddInt(std::string_view name, const T& value)
    {
        AddLeaf(name).SetInt(ToStored<int32_t>(value));
    }
    template <ConfigVariable T>
    void AddByte(std::string_view name, const T& value)
    {
        AddLeaf(name).SetByte(ToStored<uint8_t>(value));
    }
    template <ConfigVariable T>
    void AddShort(std::string_view name, const T& value)
    {
        AddLeaf(name).SetShort(ToStored<uint16_t>(value));
    }
    void AddFloat(std::string_view name, float value);
    void AddString(std::string_view name, std::string_view text, bool scrambled = kPlain);
    void AddBinary(std::string_view name, std::span<const uint8_t> bytes);
    void AddGUID(std::string_view name, const CQVGUID& guid);

    // Each reads the first leaf of that name. When there is none, or it has another type, the output is left and the answer is
    // false. Bytes and shorts widen as unsigned. The caller checks the range of an enum.
    template <ConfigVariable T>
    bool GetInt(std::string_view name, T& value)
    {
        return AssignIfPresent(AsInt(FindLeaf(name)), value);
    }
    template <ConfigVariable T>
    bool GetByte(std::string_view name, T& value)
    {
        return AssignIfPresent(AsByte(FindLeaf(name)), value);
    }
    template <ConfigVariable T>
    bool GetShort(std::string_view name, T& value)
    {
        return AssignIfPresent(AsShort(FindLeaf(name)), value);
    }
    bool GetFloat(std::string_view name, float& value);
    bool GetString(std::string_view name, std::string& text, bool scrambled = kPlain);
    bool GetBinary(std::string_view name, std::vector<uint8_t>& bytes);
    bool GetBinary(std::string_view name, CQVBuffer& buffer);
    bool GetGUID(std::string_view name, CQVGUID& guid);
    bool GetItem(std::string_view name, CQVTVXItem& item);

    // The same as values, for what goes through a setter.
    template <ConfigInteger T>
    T GetIntOr(std::string_view name, T fallback)
    {
        GetInt(name, fallback);
        return fallback;
    }
    template <ConfigInteger T>
    T GetByteOr(std::string_view name, T fallback)
    {
        GetByte(name, fallback);
        return fallback;
    }
    template <ConfigInteger T>
    T GetShortOr(std::string_view name, T fallback)
    {
        GetShort(name, fallback);
        return fallback;
    }
    float GetFloatOr(std::string_view name, float fallback);
    std::string GetStringOr(std::string_view name, std::string_view fallback = {}, bool scrambled = kPlain);
    CQVGUID GetGUIDOr(std::string_view name, const CQVGUID& fallback = {});

    // Lists of values are repeated leaves. These give them all, up to the first of another type.
    std::vector<int32_t> GetInts(std::string_view name);
    std::vector<std::string> GetStrings(std::string_view name, bool scrambled = kPlain);
    std::vector<CQVGUID> GetGUIDs(std::string_view name);

    template <ConfigVariable T>
    bool GetNextInt(T& value)
    {
        return AssignIfPresent(AsInt(FindNextLeaf()), value);
    }
    bool GetNextString(std::string& text, bool scrambled = kPlain);
    bool GetNextGUID(CQVGUID& guid);
    bool GetNextItem(CQVTVXItem& item);

private:
    CQVTVXItem& AddLeaf(std::string_view name);
    void StartSearch(std::string_view name);
    const CQVTVXItem* FindLeaf(std::string_view name);
    const CQVTVXItem* FindNextLeaf();
    static std::optional<int32_t> AsInt(const CQVTVXItem* item);
    static std::optional<uint8_t> AsByte(const CQVTVXItem* item);
    static std::optional<uint16_t> AsShort(const CQVTVXItem* item);

    std::shared_ptr<CQVTVXTree> m_root;
    CQVTVXTree* m_cursor;
    CQVVersion m_version;
    std::string m_path;
    bool m_rejected = false;
};
