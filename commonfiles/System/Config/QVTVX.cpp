// The cursor. Loading and saving are in QVTVXFile.cpp.
#include "System/Config/QVTVX.h"

#include "System/Buffer/QVBuffer.h"
#include "System/Text/Text.h"

namespace
{

using Type = CQVTVXItem::Type;

auto IsBranchNamed(std::string_view name)
{
    return [name](const CQVTVXTree& node) { return !node.value && node.name == name; };
}

void CopyChildren(const CQVTVXTree& source, CQVTVXTree& target)
{
    for (const auto& child : source.children)
        CopyChildren(*child, target.AddChild(child->name, child->value));
}

template <typename Value>
std::optional<Value> ValueOf(const CQVTVXItem* item, Type type, Value (CQVTVXItem::*get)() const)
{
    return item && item->GetType() == type ? std::optional((item->*get)()) : std::nullopt;
}

std::optional<std::string> AsString(const CQVTVXItem* item, bool scrambled)
{
    const std::optional<std::string> text = ValueOf(item, Type::String, &CQVTVXItem::GetString);
    return text && scrambled ? UnscrambleText(*text) : text;
}

std::optional<CQVGUID> AsGUID(const CQVTVXItem* item)
{
    return ValueOf(item, Type::GUID, &CQVTVXItem::GetGUID);
}

std::optional<ByteSpan> AsBinary(const CQVTVXItem* item)
{
    return ValueOf(item, Type::Binary, &CQVTVXItem::GetBinary);
}

bool CopyItem(const CQVTVXItem* found, CQVTVXItem& item)
{
    if (found)
        item = *found;
    return found != nullptr;
}

} // namespace

CQVTVX::CQVTVX() : m_root(std::make_shared<CQVTVXTree>()), m_cursor(m_root.get())
{
    m_root->name = "\\";
}

CQVTVX::Guard CQVTVX::WriteBranch(std::string_view name)
{
    return {m_cursor, [&] {
                AddBranch(name);
                return true;
            }};
}

CQVTVX::Guard CQVTVX::ReplaceBranch(std::string_view name)
{
    DeleteBranch(name);
    return WriteBranch(name);
}

CQVTVX::Guard CQVTVX::ReadBranch(std::string_view name)
{
    return {m_cursor, [&] { return FindBranch(name); }};
}

void CQVTVX::ForEachBranch(std::string_view name, const std::function<void()>& visit)
{
    VisitChildren(m_cursor, IsBranchNamed(name), std::cref(visit));
}

void CQVTVX::Root()
{
    m_cursor = m_root.get();
}

bool CQVTVX::Up()
{
    return MoveCursor(m_cursor, m_cursor->parent);
}

void CQVTVX::AddBranch(std::string_view name)
{
    m_cursor = &m_cursor->AddChild(name);
}

bool CQVTVX::FindBranch(std::string_view name)
{
    StartSearch(name);
    return FindNextBranch();
}

bool CQVTVX::FindNextBranch()
{
    return MoveCursor(m_cursor, m_cursor->FindNextChild(IsBranchNamed(m_cursor->sought)));
}

void CQVTVX::DeleteBranch(std::string_view name)
{
    std::erase_if(m_cursor->children, [matches = IsBranchNamed(name)](const auto& child) { return matches(*child); });
}

void CQVTVX::DeleteFromRoot(std::string_view name)
{
    Root();
    DeleteBranch(name);
}

TKeptBranch CQVTVX::KeepBranch() const
{
    auto kept = std::make_shared<CQVTVXTree>();
    kept->name = m_cursor->name;
    CopyChildren(*m_cursor, *kept);
    return kept;
}

void CQVTVX::AddKeptBranch(const TKeptBranch& kept)
{
    if (kept)
        CopyChildren(*kept, m_cursor->AddChild(kept->name));
}

void CQVTVX::AddKeptContents(const TKeptBranch& kept)
{
    if (kept)
        CopyChildren(*kept, *m_cursor);
}

void CQVTVX::AddFloat(std::string_view name, float value)
{
    AddLeaf(name).SetFloat(value);
}

void CQVTVX::AddString(std::string_view name, std::string_view text, bool scrambled)
{
    AddLeaf(name).SetString(scrambled ? ScrambleText(text) : text);
}

void CQVTVX::AddBinary(std::string_view name, std::span<const uint8_t> bytes)
{
    AddLeaf(name).SetBinary(bytes);
}

void CQVTVX::AddGUID(std::string_view name, const CQVGUID& guid)
{
    AddLeaf(name).SetGUID(guid);
}

bool CQVTVX::GetFloat(std::string_view name, float& value)
{
    return AssignIfPresent(ValueOf(FindLeaf(name), Type::Float, &CQVTVXItem::GetFloat), value);
}

bool CQVTVX::GetString(std::string_view name, std::string& text, bool scrambled)
{
    return AssignIfPresent(AsString(FindLeaf(name), scrambled), text);
}

bool CQVTVX::GetBinary(std::string_view name, std::vector<uint8_t>& bytes)
{
    const std::optional<ByteSpan> found = AsBinary(FindLeaf(name));
    if (found)
        bytes.assign(found->begin(), found->end());
    return found.has_value();
}

bool CQVTVX::GetBinary(std::string_view name, CQVBuffer& buffer)
{
    return AssignIfPresent(AsBinary(FindLeaf(name)), buffer);
}

bool CQVTVX::GetGUID(std::string_view name, CQVGUID& guid)
{
    return AssignIfPresent(AsGUID(FindLeaf(name)), guid);
}

bool CQVTVX::GetItem(std::string_view name, CQVTVXItem& item)
{
    return CopyItem(FindLeaf(name), item);
}

float CQVTVX::GetFloatOr(std::string_view name, float fallback)
{
    GetFloat(name, fallback);
    return fallback;
}

std::string CQVTVX::GetStringOr(std::string_view name, std::string_view fallback, bool scrambled)
{
    return AsString(FindLeaf(name), scrambled).value_or(std::string(fallback));
}

CQVGUID CQVTVX::GetGUIDOr(std::string_view name, const CQVGUID& fallback)
{
    return AsGUID(FindLeaf(name)).value_or(fallback);
}

std::vector<int32_t> CQVTVX::GetInts(std::string_view name)
{
    StartSearch(name);
    return CollectValues([&] { return AsInt(FindNextLeaf()); });
}

std::vector<std::string> CQVTVX::GetStrings(std::string_view name, bool scrambled)
{
    StartSearch(name);
    return CollectValues([&] { return AsString(FindNextLeaf(), scrambled); });
}

std::vector<CQVGUID> CQVTVX::GetGUIDs(std::string_view name)
{
    StartSearch(name);
    return CollectValues([&] { return AsGUID(FindNextLeaf()); });
}

bool CQVTVX::GetNextString(std::string& text, bool scrambled)
{
    return AssignIfPresent(AsString(FindNextLeaf(), scrambled), text);
}

bool CQVTVX::GetNextGUID(CQVGUID& guid)
{
    return AssignIfPresent(AsGUID(FindNextLeaf()), guid);
}

bool CQVTVX::GetNextItem(CQVTVXItem& item)
{
    return CopyItem(FindNextLeaf(), item);
}

CQVTVXItem& CQVTVX::AddLeaf(std::string_view name)
{
    return m_cursor->AddChild(name).value.emplace();
}

void CQVTVX::StartSearch(std::string_view name)
{
    m_cursor->sought = name;
    m_cursor->nextChild = 0;
}

const CQVTVXItem* CQVTVX::FindLeaf(std::string_view name)
{
    StartSearch(name);
    return FindNextLeaf();
}

const CQVTVXItem* CQVTVX::FindNextLeaf()
{
    const CQVTVXTree* leaf =
        m_cursor->FindNextChild([&](const CQVTVXTree& node) { return node.value && node.name == m_cursor->sought; });
    return leaf ? &*leaf->value : nullptr;
}

std::optional<int32_t> CQVTVX::AsInt(const CQVTVXItem* item)
{
    return ValueOf(item, Type::Int, &CQVTVXItem::GetInt);
}

std::optional<uint8_t> CQVTVX::AsByte(const CQVTVXItem* item)
{
    return ValueOf(item, Type::Byte, &CQVTVXItem::GetByte);
}

std::optional<uint16_t> CQVTVX::AsShort(const CQVTVXItem* item)
{
    return ValueOf(item, Type::Short, &CQVTVXItem::GetShort);
}
