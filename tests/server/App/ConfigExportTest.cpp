/*
 * Checks the export of a saved configuration: a copy of its file with an XML summary and a report
 * beside it, and the name proposed for such a copy. The tests drive the application that the
 * fixture holds, then read back what is on disk. A copy is taken from the file and not from
 * memory, so SaveConfig has to run before CopyConfiguration can succeed.
 */
#include "App/ConfigExport.h"

#include "AppFixture.h"
#include "support/Child.h"

#include <filesystem>
#include <sys/stat.h>

namespace
{

class ConfigExport : public AppFixture
{
protected:
    // Keeps the permission bits with set-uid, set-gid and sticky, and drops the file type. A
    // failed stat gives 0, so a missing file cannot pass for one of mode 0600.
    static unsigned ModeOf(const std::string& path)
    {
        struct stat status
        {
        };
        return stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
    }
};

TEST_F(ConfigExport, CopySummaryAndReportAreTheOwnersOnly)
{
    ASSERT_TRUE(m_app->SaveConfig());
    const std::string folder = m_folder.MakeDirectory("copies");
    const std::string report = "Configuration terminée.\r\n";
    // A backslash is a letter of a file name here, not a separator.
    for (const std::string title : {"site", "a\\b"})
    {
        SCOPED_TRACE(title);
        const std::string target = folder + "/" + title + ".tvx";
        ASSERT_EQ(CopyConfiguration(*m_app, target, &report), ConfigCopyResult::Done);
        EXPECT_EQ(test::ReadFile(target), test::ReadFile(GetConfigFilePath(*m_app)));
        EXPECT_TRUE(test::ReadFile(folder + "/" + title + ".xml").starts_with("<?xml"));
        EXPECT_EQ(test::ReadFile(folder + "/" + title + ".log"), report);
        for (const char* extension : {".tvx", ".xml", ".log"})
            EXPECT_EQ(ModeOf(folder + "/" + title + extension), 0600U) << extension;
    }
    // Names that a cut of "a\b" at its backslash could leave, in the copies' folder or in the one
    // above.
    EXPECT_FALSE(std::filesystem::exists(folder + "/b.xml"));
    EXPECT_FALSE(std::filesystem::exists(m_folder.Path("a.xml")));
}

// The summary declares UTF-8 and holds the Windows-1252 names as such: "€" is not the control character U+0080.
TEST_F(ConfigExport, TheSummaryWritesNamesInUtf8)
{
    const std::string name = "Entrée 5 € l'œuf… Š";
    AddCamera(name);
    const std::string summary = m_folder.Path("summary.xml");
    ASSERT_TRUE(m_app->ExportConfigXml(summary));
    const std::string bytes = test::ReadFile(summary);
    // The expected bytes come from iconv, so the check does not lean on the program's own
    // conversion.
    EXPECT_THAT(bytes, testing::HasSubstr(test::RunProgram({"iconv", "-f", "CP1252", "-t", "UTF-8"}, name).output));
    EXPECT_EQ(test::RunProgram({"xmllint", "--noout", summary}).exitCode, 0);
}

TEST_F(ConfigExport, RefusesToCopyTheFileOntoItself)
{
    ASSERT_TRUE(m_app->SaveConfig());
    const std::string source = GetConfigFilePath(*m_app);
    const std::string before = test::ReadFile(source);
    ASSERT_FALSE(before.empty());
    const std::string link = m_folder.Path("link.tvx");
    // The link differs from the source as a path but opens the same file, so comparing the two
    // strings would not catch it.
    std::filesystem::create_symlink(source, link);
    for (const std::string& target : {source, link})
        EXPECT_EQ(CopyConfiguration(*m_app, target), ConfigCopyResult::Failed) << target;
    EXPECT_EQ(test::ReadFile(source), before);

    std::filesystem::remove(source);
    EXPECT_EQ(CopyConfiguration(*m_app, m_folder.Path("copy.tvx")), ConfigCopyResult::SourceMissing);
}

TEST_F(ConfigExport, ProposedNameCarriesVersionAndTime)
{
    const std::string name = ProposeExportName(*m_app);
    EXPECT_TRUE(name.starts_with("config_server_V" + m_app->GetVersion().ToString() + "_")) << name;
    EXPECT_TRUE(name.ends_with(".tvx")) << name;
    EXPECT_EQ(name.find('/'), std::string::npos);
}

} // namespace
