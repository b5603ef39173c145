// Reads an INI file (docs/settings.md). Nothing is trimmed and case counts; of two equal names the first wins. A short-lived
// local of one thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CQVIni
{
public:
    // False, and empty, when the file cannot be read. Its content never makes it fail.
    bool Load(std::string_view directory, std::string_view fileName);
    void Parse(std::string_view content);
    void Clear();

    bool SelectSection(std::string_view name);
    bool GetValue(std::string_view key, std::string& value) const; // of the selected section; `value` is left on false

    std::optional<std::string> Find(std::string_view section, std::string_view key) const;

private:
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

    std::vector<CQVSection> m_sections;
    std::optional<std::string> m_selected;
};
