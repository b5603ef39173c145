/*
 * Keeps the translation table in memory and looks texts up in it, French being the key. Load picks
 * the source and Parse fills the rows; the free functions find the dictionary through the
 * application and fall back to the given text or to French typography. TranslateText strips the
 * signs around a text, looks up the core, and puts the translation back between them. A recursive
 * lock guards the rows and the windows, while the current language is atomic and can be read
 * without it.
 */
#include "System/App/QVDico.h"

#include "System/App/Directories.h"
#include "System/App/QVApp.h"
#include "System/Buffer/Bytes.h"
#include "System/NativeText.h"
#include "System/Resources.h"
#include "System/Text/DateText.h"
#include "System/Text/Text.h"
#include "platform/File.h"

#include <algorithm>

namespace
{

constexpr std::string_view kOverrideFile = "tovu_lng.abc";
constexpr std::string_view kAffixes = " !%&'+,-.0123456789:<=>?_";

// Line ends and ';' structure the table, so a text holding them carries markers instead. They are
// decoded after the split, when they can no longer be taken for separators.
std::string DecodeMarkers(std::string_view column)
{
    using Marker = std::pair<std::string_view, std::string_view>;
    constexpr std::array kMarkers{Marker{"<CRLF>", "\r\n"}, Marker{"<CR>", "\r"}, Marker{"<LF>", "\n"},
                                  Marker{"<POINT_VIRGULE>", ";"}};
    std::string text(column);
    for (const auto& [marker, meaning] : kMarkers)
        text = ReplaceAll(text, marker, meaning);
    return text;
}

bool IsLanguage(int index)
{
    return index >= 0 && index < CQVDico::kLanguageCount;
}

bool IsSpacedSign(char sign)
{
    return sign == ':' || sign == '?' || sign == '!';
}

// The signs after a text follow the custom of the language it is written in: "Dossier :" is "Folder:" in English.
std::string RespaceSigns(std::string_view suffix, bool spaced)
{
    std::string result;
    for (size_t index = 0; index < suffix.size(); ++index)
    {
        const char sign = suffix[index];
        const bool blankBeforeSign = sign == ' ' && index + 1 < suffix.size() && IsSpacedSign(suffix[index + 1]);
        if (blankBeforeSign && !spaced)
            continue;
        if (IsSpacedSign(sign) && spaced && (result.empty() || (result.back() != ' ' && !IsSpacedSign(result.back()))))
            result += ' ';
        result += sign;
    }
    return result;
}

} // namespace

std::string Translate(std::string_view french)
{
    CQVDico* dictionary = FindModule<CQVDico>(CQVDico::kModuleName);
    return dictionary ? dictionary->Translate(french) : std::string(french);
}

std::string TranslateFromEnglish(std::string_view english)
{
    CQVDico* dictionary = FindModule<CQVDico>(CQVDico::kModuleName);
    return dictionary ? dictionary->TranslateText(english, CQVDico::kEnglish, dictionary->GetLanguageIndex())
                      : std::string(english);
}

const TTypography& GetTypography()
{
    const CQVDico* dictionary = FindModule<CQVDico>(CQVDico::kModuleName);
    // Both entries have static storage, so the reference stays good after a change of language.
    return dictionary ? dictionary->GetTypography() : CQVDico::kFrenchTypography;
}

std::string_view GetLabelSeparator()
{
    return GetTypography().spaceBeforeSigns ? " : " : ": ";
}

std::string_view GetListSeparator()
{
    return GetTypography().spaceBeforeSigns ? " ; " : "; ";
}

bool IsTranslationOf(std::string_view text, std::string_view french)
{
    const CQVDico* dictionary = FindModule<CQVDico>(CQVDico::kModuleName);
    return text == french || (dictionary && dictionary->IsTranslationOf(text, french));
}

bool CQVDico::Load(int resource)
{
    // An override file replaces the resource as a whole. An empty one still counts as found: the
    // resource is not consulted, the rows stay and the answer is false.
    const std::optional<std::string> file = platform::ReadWholeFile(ToNative(JoinPath(GetProgramDirectory(), kOverrideFile)));
    const std::string_view table = file ? std::string_view(*file) : AsText(FindEmbeddedResource(resource, "BIN"));
    if (!table.empty())
        Parse(table);
    return !table.empty();
}

void CQVDico::Parse(std::string_view table)
{
    const std::scoped_lock lock(m_lock);
    // Also forgets the untranslated texts that TranslateText has added since the last load.
    m_rows.clear();
    m_rowOfFrench.clear();
    for (const std::string& line : SplitString(table, "\r\n"))
    {
        std::string_view rest = TrimLeft(line, ";");
        if (rest.empty() || rest.starts_with('#'))
            continue;
        TLangues row;
        for (std::string& column : row)
        {
            const std::string_view text = rest.substr(0, rest.find(';'));
            column = DecodeMarkers(text);
            // With "Dossier;Folder", 8 characters go after the first column and the 6 left after
            // the second. The bound by the remaining size leaves the other columns empty when a
            // line is short.
            rest.remove_prefix(std::min(text.size() + 1, rest.size()));
        }
        AddRow(std::move(row));
    }
}

size_t CQVDico::GetRowCount() const
{
    const std::scoped_lock lock(m_lock);
    return m_rows.size();
}

void CQVDico::SetLanguage(std::string_view code)
{
    if (const auto found = std::ranges::find(kLanguageCodes, code); found != kLanguageCodes.end())
        SetLanguageIndex(static_cast<int>(found - kLanguageCodes.begin()));
}

void CQVDico::SetLanguageIndex(int language)
{
    // The index must be a column of the table, since GetTypography uses it unchecked. The language
    // is set before the windows are told, so that they read the new one. The lock being recursive,
    // a window may call back on this thread, but registering or unregistering there would disturb
    // the loop.
    const std::scoped_lock lock(m_lock);
    m_language = language;
    SetDateLanguage(language);
    for (IWindow* window : m_windows)
        window->OnLanguageChanged();
}

std::string CQVDico::GetLanguageCode() const
{
    // Read once, so that the value checked is the value used, even if another thread changes the
    // language.
    const int language = m_language;
    return IsLanguage(language) ? std::string(kLanguageCodes[language]) : std::string();
}

std::string CQVDico::Translate(std::string_view french)
{
    return TranslateText(french, kFrench, m_language);
}

std::string CQVDico::TranslateText(std::string_view text, int source, int target)
{
    std::string result(text);
    const std::string_view core = StripAffixes(text);
    if (core.empty() || !IsLanguage(source))
        return result;

    // The core is a view into the text, so the distance between the two pointers is its offset.
    const size_t coreStart = static_cast<size_t>(core.data() - text.data());
    const bool spaced = kTypography[static_cast<size_t>(source)].spaceBeforeSigns;
    // Just the part after the core is rewritten, which keeps coreStart valid for the replacement
    // below. This happens even when no row is found: "Dossier :" first becomes "Dossier:", then
    // "Folder:".
    if (IsLanguage(target) && kTypography[static_cast<size_t>(target)].spaceBeforeSigns != spaced)
        result =
            std::string(text.substr(0, coreStart + core.size())) + RespaceSigns(text.substr(coreStart + core.size()), !spaced);

    const std::scoped_lock lock(m_lock);
    // The row pointer holds while the lock is held and no row is added. An unknown French core is
    // added with its other columns empty, so it is listed once and comes back unchanged next time.
    if (const TLangues* row = FindRow(core, source))
    {
        // An invalid target or an empty column falls back to English; if that is empty too, the
        // source text stays.
        const std::string& translation = (*row)[IsLanguage(target) && !(*row)[target].empty() ? target : kEnglish];
        if (!translation.empty())
            result.replace(coreStart, core.size(), translation);
    }
    else if (source == kFrench)
        AddRow({std::string(core)});
    return result;
}

bool CQVDico::IsTranslationOf(std::string_view text, std::string_view french) const
{
    const std::scoped_lock lock(m_lock);
    const TLangues* row = FindRow(french, kFrench);
    // Untranslated columns are empty, so an empty text would otherwise match any incomplete row.
    // The French is looked up whole here, with its signs.
    return text == french || (row && !text.empty() && std::ranges::find(*row, text) != row->end());
}

void CQVDico::RegisterWindow(IWindow& window)
{
    // The dictionary keeps a bare pointer, so a window must unregister before it ends. Taking the
    // same lock there waits out a notification under way on another thread.
    const std::scoped_lock lock(m_lock);
    m_windows.push_back(&window);
}

void CQVDico::UnregisterWindow(IWindow& window)
{
    const std::scoped_lock lock(m_lock);
    std::erase(m_windows, &window);
}

std::string_view CQVDico::StripAffixes(std::string_view text)
{
    return Trim(text, kAffixes);
}

void CQVDico::AddRow(TLangues row)
{
    // The index is taken before the row is appended, and stays right because rows are not removed
    // one by one. For a repeated French text the first row wins. The caller holds the lock.
    m_rowOfFrench.try_emplace(row[kFrench], m_rows.size());
    m_rows.push_back(std::move(row));
}

const CQVDico::TLangues* CQVDico::FindRow(std::string_view text, int language) const
{
    if (language == kFrench)
    {
        const auto found = m_rowOfFrench.find(std::string(text));
        return found != m_rowOfFrench.end() ? &m_rows[found->second] : nullptr;
    }
    // The other languages have no index, so this walks the rows and takes the first match. The
    // text must not be empty, or it would match a missing translation.
    const auto found = std::ranges::find_if(m_rows, [&](const TLangues& row) { return row[language] == text; });
    return found != m_rows.end() ? &*found : nullptr;
}
