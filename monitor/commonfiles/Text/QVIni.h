// An INI file as an ordered list of sections of key=value fields. Nothing is trimmed or unquoted, names are compared exactly, and
// of several with one name the first is found. It belongs to its owner's thread.
#pragma once

#include <list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Monitor
{

class CQVIni
{
public:
    struct CQVField
    {
        std::string key;
        std::string value;
    };

    struct CQVSection
    {
        std::string name;
        std::vector<CQVField> fields;
    };

    CQVIni() = default;
    CQVIni(const CQVIni&) = delete;
    CQVIni& operator=(const CQVIni&) = delete;

    // Replaces the content. The path is kept for Save, also when the file cannot be read.
    [[nodiscard]] bool Load(const std::string& path);
    bool Save() const;
    void Parse(std::string_view text); // adds to the content
    void Clear();

    // Both choose the section on which GetValue and AddValue work.
    bool SelectSection(std::string_view name);
    void AddSection(std::string_view name);

    std::optional<std::string> GetValue(std::string_view key) const;
    bool AddValue(std::string_view key, std::string_view value); // false with no section chosen

private:
    std::string m_path;
    std::list<CQVSection> m_sections;
    CQVSection* m_current = nullptr;
};

} // namespace Monitor
