/*
 * Checks the dictionary that turns French source texts into the current language, from parsing its
 * table to the effect of a language change on windows and dates. Parse or Load fills the rows,
 * SetLanguage picks the column, and the free functions Translate and TranslateFromEnglish then go
 * through the dictionary of the living TestApp. The last test runs the Python script that merges
 * the translation tables, without any application.
 */
#include "System/App/QVDico.h"

#include "System/Text/DateText.h"
#include "support/App/TestApp.h"
#include "support/Child.h"

namespace
{

class Dico : public testing::Test
{
protected:
    // SetLanguage also switches the date language, which outlives the fixture's application;
    // without this reset the next test would inherit it.
    void TearDown() override { SetDateLanguage(CQVDico::kEnglish); }

    test::TestApp m_app;
    // Must stay declared after m_app, since members are initialised in order and this reference
    // comes from it.
    CQVDico& m_dico = m_app.GetDictionary();
};

TEST_F(Dico, TranslatesTheCoreOfATextAndFallsBackToEnglish)
{
    // Columns run from French (0) and English (1) to German (5) and Dutch (6). A leading semicolon
    // does not shift them, lines may end in CRLF, LF or a lone CR, and the first Caméra row wins
    // over the later one.
    m_dico.Parse("#note;comment\r\n;;;\r\n;Caméra;Camera;;;;Kamera\nCaméra;Later\ra<LF>b;c<CRLF>d<POINT_VIRGULE>\nSeul\n"
                 "Huit;1;2;3;4;5;six;7");
    EXPECT_EQ(m_dico.GetRowCount(), 5u);
    EXPECT_EQ(Translate("Caméra"), "Caméra");

    m_dico.SetLanguage("DE");
    // Codes are case-sensitive: "en" is ignored and German stays current.
    m_dico.SetLanguage("en");
    EXPECT_EQ(m_dico.GetLanguageCode(), "DE");
    // The ampersand, the number and the punctuation are set aside, "Caméra" is looked up, and the
    // rest is put back with German spacing, without the blank before the colon.
    EXPECT_EQ(Translate("&Caméra 12 :"), "&Kamera 12:");
    // The real line feed matches the <LF> mark of the key. The row has no German cell, so the
    // English one is used, with its marks turned into CRLF and a semicolon.
    EXPECT_EQ(Translate("a\nb"), "c\r\nd;");
    for (const char* unchanged : {"Seul", "caméra", "caméra", "#note", "12 %", ""})
        EXPECT_EQ(Translate(unchanged), unchanged);
    // Translate itself adds rows for some texts it cannot find, so the count goes from 5 to 7
    // without any parsing.
    EXPECT_EQ(m_dico.GetRowCount(), 7u);

    // The Italian cell is empty, so the English word is used, and the exclamation mark is kept.
    EXPECT_EQ(m_dico.TranslateText("Kamera!", CQVDico::kGerman, CQVDico::kItalian), "Camera!");
    EXPECT_EQ(m_dico.TranslateText("Huit", CQVDico::kFrench, CQVDico::kDutch), "six");
    // An index out of range gives an empty language code and English texts, hence "Camera" for the
    // two joined.
    m_dico.SetLanguageIndex(40);
    EXPECT_EQ(m_dico.GetLanguageCode() + Translate("Caméra"), "Camera");
}

TEST_F(Dico, EachLanguageWritesItsOwnSignsAndUnits)
{
    m_dico.Parse("Dossier;Folder;Cartella\nContinuer;Continue;Continuare\n");
    struct Case
    {
        std::string_view language;
        std::string_view french;
        std::string_view shown;
        std::string_view byteUnit;
    };
    for (const Case& row : {Case{"FR", "Dossier :", "Dossier :", "o"}, Case{"EN", "Dossier :", "Folder:", "B"},
                            Case{"IT", "Continuer ?", "Continuare?", "B"}, Case{"EN", "Continuer !?", "Continue!?", "B"},
                            Case{"EN", "Dossier 2 :", "Folder 2:", "B"}, Case{"EN", "Dossier", "Folder", "B"}})
    {
        m_dico.SetLanguage(row.language);
        EXPECT_EQ(Translate(row.french), row.shown) << row.language << " " << row.french;
        EXPECT_EQ(GetTypography().byteUnit, row.byteUnit) << row.language;
    }
    // Going back to French restores the blank before the punctuation, once for a whole run such as
    // "!?".
    EXPECT_EQ(m_dico.TranslateText("Folder:", CQVDico::kEnglish, CQVDico::kFrench), "Dossier :");
    EXPECT_EQ(m_dico.TranslateText("Continue!?", CQVDico::kEnglish, CQVDico::kFrench), "Continuer !?");
}

TEST_F(Dico, LoadsTheBuiltInTableUnlessAFileOverridesIt)
{
    m_dico.SetLanguage("ES");
    ASSERT_TRUE(m_dico.Load());
    // A failed load keeps the current rows, as the Spanish answer below shows.
    EXPECT_FALSE(m_dico.Load(1));
    EXPECT_EQ(Translate("Caméra"), "Cámara");

    m_app.WriteProgramFile("tovu_lng.abc", "Oui;Aye\r\n");
    ASSERT_TRUE(m_dico.Load());
    // "Aye" sits in the English column and serves Spanish as the fallback; "Non" has no row in the
    // file and comes back unchanged.
    EXPECT_EQ(Translate("Oui") + Translate("Non"), "AyeNon");
}

// The server's own words in English, as the name of a Modbus exception, follow the language; a peer's words stay as they came.
TEST_F(Dico, TheServersOwnEnglishDetailsAreTranslatedAndAPeersAreNot)
{
    ASSERT_TRUE(m_dico.Load());
    m_dico.SetLanguage("FR");
    EXPECT_EQ(TranslateFromEnglish("foreign transaction id"), "identifiant de transaction étranger");
    EXPECT_EQ(TranslateFromEnglish("Illegal data address"), "Adresse de données illégale");
    EXPECT_EQ(TranslateFromEnglish("404 Not Found"), "404 Not Found");
    EXPECT_EQ(Translate("flux 2"), "flux 2");
    m_dico.SetLanguage("EN");
    EXPECT_EQ(TranslateFromEnglish("foreign transaction id"), "foreign transaction id");
    EXPECT_EQ(Translate("flux 2"), "stream 2");
    m_dico.SetLanguage("DE");
    EXPECT_EQ(TranslateFromEnglish("Illegal data address"), "Unzulässige Datenadresse");
}

TEST_F(Dico, ALanguageChangeReachesWindowsAndDates)
{
    // The dictionary calls the window back until it is unregistered, which must happen before the
    // local object dies. It is registered for the change to Italian but not for the one to
    // English, so it counts 1.
    struct Window : CQVDico::IWindow
    {
        void OnLanguageChanged() override { ++changes; }
        int changes = 0;
    } window;
    m_dico.RegisterWindow(window);
    m_dico.SetLanguage("IT");
    // Time 0 is the start of the Windows file time scale, Monday 1 January 1601.
    EXPECT_EQ(FormatDateTime(0, kDayLong, kInUtc), "Lunedi 1 Gennaio 1601");
    m_dico.UnregisterWindow(window);
    m_dico.SetLanguage("EN");
    EXPECT_EQ(window.changes, 1);
}

TEST(TranslationTables, AreMergedAndChecked)
{
    const test::TempDir folder;
    const auto merge = [&](std::string_view second) {
        test::WriteFile(folder.Path("a.csv"), "# note\nD\xC3\xA9lai;Delay\n");
        test::WriteFile(folder.Path("b.csv"), second);
        return test::RunProgram({"/usr/bin/python3", test::SourcePath("server/Resources/Translations/merge.py"),
                                 folder.Path("out"), folder.Path("a.csv"), folder.Path("b.csv")});
    };
    // The first file wins where both have a cell (Delay over Other), and the second fills the
    // empty Italian one. Rows are padded to seven columns.
    ASSERT_EQ(merge("D\xC3\xA9lai;Other;Ritardo\n").exitCode, 0);
    EXPECT_THAT(test::ReadFile(folder.Path("out")), testing::EndsWith("NEERLANDAIS\r\nDélai;Delay;Ritardo;;;;\r\n"));

    // Three refusals: a key ending in punctuation, which lookups set aside; eight columns instead
    // of seven; and a Cyrillic letter. The error must name the file and its line.
    for (const char* bad : {"Nom :;Name", "a;b;c;d;e;f;g;h", "Nom;\xD0\x98"})
    {
        const test::RunResult result = merge(bad);
        EXPECT_NE(result.exitCode, 0);
        EXPECT_THAT(result.errors, testing::HasSubstr("b.csv:1: "));
    }
}

} // namespace
