#include "System/Config/SettingsArchive.h"

#include "System/Buffer/QVBuffer.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"
#include "System/QVObject.h"

#include <algorithm>

namespace
{

template <typename Stored, typename Form>
bool LoadNumber(Form& form, bool (Form::*get)(std::string_view, Stored&), std::string_view name, int64_t& number)
{
    Stored stored{};
    if (!(form.*get)(name, stored))
        return false;
    number = stored;
    return true;
}

} // namespace

bool SettingsArchive::IsScrambled(Scrambling scrambling) const
{
    return scrambling == Scrambling::InBoth || scrambling == (m_tree ? Scrambling::InTree : Scrambling::InXml);
}

bool SettingsArchive::Number(TKey key, int64_t& number, Width width, bool unsigned32)
{
    const std::string_view name = Name(key);
    if (name.empty())
        return false;
    if (m_tree)
    {
        switch (width)
        {
        case Width::Byte:
            return m_loading ? LoadNumber<uint8_t>(*m_tree, &CQVTVX::GetByte<uint8_t>, name, number)
                             : (m_tree->AddByte(name, static_cast<uint8_t>(number)), false);
        case Width::Short:
            return m_loading ? LoadNumber<uint16_t>(*m_tree, &CQVTVX::GetShort<uint16_t>, name, number)
                             : (m_tree->AddShort(name, static_cast<uint16_t>(number)), false);
        case Width::Int:
        case Width::IntUnsignedInXml: break;
        }
        return m_loading ? LoadNumber<int32_t>(*m_tree, &CQVTVX::GetInt<int32_t>, name, number)
                         : (m_tree->AddInt(name, static_cast<int32_t>(number)), false);
    }
    if (unsigned32 || width == Width::IntUnsignedInXml)
        return m_loading ? LoadNumber<uint32_t>(*m_file, &CQVConfigFile::GetUInt<uint32_t>, name, number)
                         : (m_file->AddUInt(name, static_cast<uint32_t>(number)), false);
    return m_loading ? LoadNumber<int32_t>(*m_file, &CQVConfigFile::GetInt<int32_t>, name, number)
                     : (m_file->AddInt(name, static_cast<int32_t>(number)), false);
}

bool SettingsArchive::Value(TKey key, std::string& value, Scrambling scrambling)
{
    const std::string_view name = Name(key);
    if (name.empty())
        return false;
    const bool scrambled = IsScrambled(scrambling);
    if (m_loading)
        return m_tree ? m_tree->GetString(name, value, scrambled) : m_file->GetString(name, value, scrambled);
    m_tree ? m_tree->AddString(name, value, scrambled) : m_file->AddString(name, value, scrambled);
    return false;
}

bool SettingsArchive::Value(TKey key, CQVBuffer& value)
{
    const std::string_view name = Name(key);
    if (name.empty())
        return false;
    if (m_loading)
        return m_tree ? m_tree->GetBinary(name, value) : m_file->GetBuffer(name, value);
    m_tree ? m_tree->AddBinary(name, value) : m_file->AddBuffer(name, value);
    return false;
}

void SettingsArchive::Order::Part(TPlace place, std::function<void()> part)
{
    if (m_archive.IsLoading())
        return part();
    m_held.push_back({m_archive.IsXml() ? place.xml : place.tree, std::move(part)});
}

SettingsArchive::Order::~Order()
{
    std::ranges::stable_sort(m_held, {}, &THeldPart::place);
    for (const THeldPart& held : m_held)
        held.part();
}

void SettingsArchive::Value(TKey key, CQVGUID& value)
{
    const std::string_view name = Name(key);
    if (name.empty())
        return;
    if (m_tree)
        m_loading ? void(m_tree->GetGUID(name, value)) : m_tree->AddGUID(name, value);
    else
        m_loading ? void(m_file->GetGUID(name, value)) : m_file->AddGUID(name, value);
}

void SettingsArchive::Value(TKey key, float& value)
{
    const std::string_view name = Name(key);
    if (name.empty())
        return;
    if (m_tree)
        m_loading ? void(m_tree->GetFloat(name, value)) : m_tree->AddFloat(name, value);
    else
        m_loading ? void(m_file->GetFloat(name, value)) : m_file->AddFloat(name, value);
}

void SettingsArchive::Values(TKey key, std::span<int32_t> values)
{
    const std::string_view name = Name(key);
    if (name.empty())
        return;
    if (!m_loading)
    {
        for (int32_t& value : values)
            Value(key, value);
        return;
    }
    const std::vector<int32_t> stored = m_tree ? m_tree->GetInts(name) : m_file->GetInts(name);
    std::copy_n(stored.begin(), std::min(stored.size(), values.size()), values.begin());
}

void SettingsArchive::Values(TKey key, std::vector<std::string>& values)
{
    const std::string_view name = Name(key);
    if (name.empty())
        return;
    if (m_loading)
    {
        values = m_tree ? m_tree->GetStrings(name) : m_file->GetStrings(name);
        return;
    }
    for (std::string& value : values)
        Value(key, value);
}

void SettingsArchive::Identity(CQVObject& object, Scrambling nameScrambling)
{
    Identity(object, nameScrambling, [] {});
}

void SettingsArchive::Identity(CQVObject& object, Scrambling nameScrambling, const std::function<void()>& rest)
{
    CQVGUID guid = object.GetGUID();
    std::string name(object.GetName());
    Value({"GUID", "identifier"}, guid);
    Value({"NAME", "name"}, name, nameScrambling);
    rest();
    if (m_loading)
    {
        object.SetGUID(guid);
        object.SetName(name);
    }
}

void SettingsArchive::Sections(TKey key, size_t count, const std::function<void(size_t)>& exchange, Placement placement)
{
    const std::string_view name = Name(key);
    size_t index = 0;
    const auto next = [&] { exchange(index++); };
    if (name.empty())
    {
        while (m_loading ? index == 0 : index < count)
            next();
        return;
    }
    if (m_loading)
        return m_tree ? m_tree->ForEachBranch(name, next) : m_file->ForEachNode(name, next);
    ClearSections(key, placement);
    while (index < count)
    {
        if (m_tree)
        {
            const auto branch = m_tree->WriteBranch(name);
            next();
        }
        else
        {
            const auto node = m_file->WriteNode(name);
            next();
        }
    }
}

void SettingsArchive::ClearSections(TKey key, Placement placement)
{
    if (m_tree && !m_loading && placement == Placement::Replace && !key.tree.empty())
        m_tree->DeleteBranch(key.tree);
}

void SettingsArchive::Section(TKey key, const std::function<void()>& exchange, Placement placement)
{
    Sections(
        key, 1,
        [&](size_t index) {
            if (index == 0)
                exchange();
        },
        placement);
}

void SettingsArchive::Values(TKey key, std::vector<CQVGUID>& values)
{
    const std::string_view name = Name(key);
    if (name.empty())
        return;
    if (m_loading)
    {
        values = m_tree ? m_tree->GetGUIDs(name) : m_file->GetGUIDs(name);
        return;
    }
    for (CQVGUID& value : values)
        Value(key, value);
}
