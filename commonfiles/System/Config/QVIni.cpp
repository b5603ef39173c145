#include "System/Config/QVIni.h"

#include "System/Log.h"
#include "System/NativeText.h"
#include "platform/File.h"

#include <algorithm>

namespace
{

constexpr std::string_view kLineEnds = "\r\n";

// Takes the text before the first of `stops` out of `text`, and that byte too.
std::string_view TakeUntil(std::string_view& text, std::string_view stops)
{
    const std::string_view taken = text.substr(0, text.find_first_of(stops));
    text.remove_prefix(std::min(taken.size() + 1, text.size()));
    return taken;
}

} // namespace

bool CQVIni::Load(std::string_view directory, std::string_view fileName)
{
    const std::string path = JoinPath(directory, fileName);
    const std::optional<std::string> content = platform::ReadWholeFile(ToNative(path));
    if (const int error = platform::LastError(); !content && error == EINVAL)
        QV_ERROR("storage", "read file '%s' refused : it is no regular file", path.c_str());
    else if (!content) // these files are optional, so their absence deserves no warning
        QV_LOG(error == ENOENT ? LogLevel::Debug : LogLevel::Warning, "storage", "read file '%s' failed : %d", path.c_str(),
               error);
    Parse(content.value_or(""));
    return content.has_value();
}

void CQVIni::Parse(std::string_view content)
{
    Clear();
    content.remove_prefix(std::min(content.find('['), content.size()));
    while (!content.empty())
    {
        if (content.starts_with('['))
        {
            m_sections.push_back({std::string(TakeUntil(content, "]").substr(1)), {}});
            continue;
        }
        const std::string_view line = TakeUntil(content, kLineEnds);
        const size_t equals = line.find('=', 1);
        if (!line.starts_with(';') && equals != std::string_view::npos)
            m_sections.back().fields.push_back({std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))});
    }
}

void CQVIni::Clear()
{
    m_sections.clear();
    m_selected.reset();
}

bool CQVIni::SelectSection(std::string_view name)
{
    m_selected = name;
    return std::ranges::find(m_sections, name, &CQVSection::name) != m_sections.end();
}

bool CQVIni::GetValue(std::string_view key, std::string& value) const
{
    const std::optional<std::string> found = m_selected ? Find(*m_selected, key) : std::nullopt;
    if (found)
        value = *found;
    return found.has_value();
}

std::optional<std::string> CQVIni::Find(std::string_view section, std::string_view key) const
{
    const auto found = std::ranges::find(m_sections, section, &CQVSection::name);
    if (found == m_sections.end())
        return std::nullopt;
    const auto field = std::ranges::find(found->fields, key, &CQVField::key);
    return field != found->fields.end() ? std::optional(field->value) : std::nullopt;
}
