// Every text that the server shows is written in French and translated on display through this table (docs/translations.md).
// The application owns the dictionary and hands it out as the module "CQVDico". Any thread may call it; one lock guards it all.
#pragma once

#include "System/QVObject.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The French text in the current language; unchanged when there is no application or no dictionary.
std::string Translate(std::string_view french);
// The same of a text that the server writes in English where a peer's words may stand too, as the detail of a fault: a text of
// the table's English column, in the current language; any other text unchanged.
std::string TranslateFromEnglish(std::string_view english);

// How a language writes what is not a word. Each language of the table has its entry (CQVDico::kTypography).
struct TTypography
{
    bool spaceBeforeSigns;       // "Dossier :", "continuer ?" and "exporté !" against "folder:", "continue?" and "exported!"
    std::string_view byteUnit;   // "o", giving "4,56 Ko", against "B", giving "4.56 KB"
    char hourMinuteSeparator;    // in a time of a file name: "21h22" against "21-22"
    char decimalSign;            // "0,5" against "0.5", in figures and in the milliseconds of a time
    std::string_view dayPattern; // the fields of FormatDateTimePattern: "29/12/2026" against "29.12.2026"
    bool hoursInLetters;         // an hour of a day alone: "14 h" against "14:00"
};

// The entry of the current language; French when there is no application or no dictionary.
const TTypography& GetTypography();
// What joins a label to its value in the current language: " : " in French, ": " elsewhere.
std::string_view GetLabelSeparator();
// What parts the items of a list that holds commas: " ; " in French, "; " elsewhere.
std::string_view GetListSeparator();
// Whether `text` is the translation of `french` in any language, French included.
bool IsTranslationOf(std::string_view text, std::string_view french);

class CQVDico : public CQVObject
{
public:
    // The table's columns.
    enum Language : int
    {
        kFrench,
        kEnglish,
        kItalian,
        kSpanish,
        kPortuguese,
        kGerman,
        kDutch,
        kLanguageCount
    };
    static constexpr std::array<std::string_view, kLanguageCount> kLanguageCodes{"FR", "EN", "IT", "ES", "PT", "DE", "NL"};
    static constexpr TTypography kFrenchTypography{true, "o", 'h', ',', "%d/%m/%Y", true};
    static constexpr TTypography kEnglishTypography{false, "B", '-', '.', "%d/%m/%Y", false};
    static constexpr TTypography kCommaTypography{false, "B", '-', ',', "%d/%m/%Y", false};
    static constexpr TTypography kGermanTypography{false, "B", '-', ',', "%d.%m.%Y", false};
    static constexpr TTypography kDutchTypography{false, "B", '-', ',', "%d-%m-%Y", false};
    static constexpr std::array<TTypography, kLanguageCount> kTypography{kFrenchTypography, kEnglishTypography, kCommaTypography,
                                                                         kCommaTypography,  kCommaTypography,   kGermanTypography,
                                                                         kDutchTypography};
    static constexpr std::string_view kModuleName = "CQVDico";
    static constexpr int kTableResource = 486;

    // What shows translated texts. It keeps their French source and translates that anew.
    class IWindow
    {
    public:
        // Called with the dictionary's lock held, by whichever thread changes the language: post the work, do not do it.
        virtual void OnLanguageChanged() = 0;

    protected:
        ~IWindow() = default;
    };

    std::string_view GetClassName() const override { return "CQVDico"; }

    // From "tovu_lng.abc" beside the program, else from the resource. With neither, the rows stay and the answer is false.
    bool Load(int resource = kTableResource);
    void Parse(std::string_view table);
    size_t GetRowCount() const;

    void SetLanguage(std::string_view code); // an unknown code changes nothing
    void SetLanguageIndex(int language);
    int GetLanguageIndex() const { return m_language; }
    const TTypography& GetTypography() const { return kTypography[static_cast<size_t>(m_language.load())]; }
    std::string GetLanguageCode() const;

    // Leading and trailing blanks, digits and punctuation stay around the translation, written as the target language writes
    // them (a blank before ":", "?" and "!", or none). English stands in for a missing text.
    std::string Translate(std::string_view french);
    std::string TranslateText(std::string_view text, int source, int target);
    bool IsTranslationOf(std::string_view text, std::string_view french) const;

    void RegisterWindow(IWindow& window);
    void UnregisterWindow(IWindow& window);

    // The part of a text that is looked up. It looks into `text`.
    static std::string_view StripAffixes(std::string_view text);

private:
    using TLangues = std::array<std::string, kLanguageCount>;

    void AddRow(TLangues row);
    const TLangues* FindRow(std::string_view text, int language) const;

    mutable std::recursive_mutex m_lock;
    std::atomic<int> m_language = kFrench;
    std::vector<TLangues> m_rows;
    std::unordered_map<std::string, size_t> m_rowOfFrench;
    std::vector<IWindow*> m_windows;
};
