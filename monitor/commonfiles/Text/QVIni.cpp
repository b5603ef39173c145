#include "monitor/commonfiles/Text/QVIni.h"

#include "monitor/commonfiles/Utils/Buffer/QVBuffer.h"

#include <algorithm>

namespace Monitor
{
namespace
{

// Takes the text up to the first of the terminators off the front, and the terminator with it.
std::string_view TakeUntil(std::string_view& text, std::string_view terminators)
{
    const std::string_view taken = text.substr(0, text.find_first_of(terminators));
    text.remove_prefix(std::min(taken.size() + 1, text.size()));
    return taken;
}

} // namespace

bool CQVIni::Load(const std::string& path)
{
    Clear();
    m_path = path;
    CQVBuffer buffer;
    if (!buffer.LoadFromFile(path))
        return false;
    Parse(buffer.View());
    return true;
}

bool CQVIni::Save() const
{
    CQVBuffer buffer;
    for (const CQVSection& section : m_sections)
    {
        buffer.Append('[' + section.name + "]\r\n");
        for (const CQVField& field : section.fields)
            buffer.Append(field.key + '=' + field.value + "\r\n");
    }
    return buffer.SaveToFile(m_path);
}

void CQVIni::Parse(std::string_view text)
{
    text.remove_prefix(std::min(text.find('['), text.size()));
    while (!text.empty())
    {
        if (text.starts_with('['))
        {
            m_sections.push_back({std::string(TakeUntil(text, "]").substr(1)), {}});
            continue;
        }
        const std::string_view line = TakeUntil(text, "\r\n");
        const size_t equals = line.find('=');
        if (equals != line.npos && !line.starts_with(';') && !line.starts_with('#'))
            m_sections.back().fields.push_back({std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))});
    }
}

void CQVIni::Clear()
{
    m_current = nullptr;
    m_sections.clear();
}

bool CQVIni::SelectSection(std::string_view name)
{
    const auto found = std::ranges::find(m_sections, name, &CQVSection::name);
    m_current = found == m_sections.end() ? nullptr : &*found;
    return m_current != nullptr;
}

void CQVIni::AddSection(std::string_view name)
{
    m_current = &m_sections.emplace_back(CQVSection{std::string(name), {}});
}

std::optional<std::string> CQVIni::GetValue(std::string_view key) const
{
    if (m_current)
        for (const CQVField& field : m_current->fields)
            if (field.key == key)
                return field.value;
    return std::nullopt;
}

bool CQVIni::AddValue(std::string_view key, std::string_view value)
{
    if (m_current)
        m_current->fields.push_back({std::string(key), std::string(value)});
    return m_current != nullptr;
}

} // namespace Monitor
