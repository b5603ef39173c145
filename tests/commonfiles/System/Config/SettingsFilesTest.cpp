/*
 * Tests the readers and writers of the program's text settings: the signed XML configuration, the
 * INI parser, the lookup in Setup.ini with its fallback file, and version numbers. The XML tests
 * build nodes through scoped guards, then compare the saved bytes with a hand-written body or walk
 * the nodes again by name. External tools compute the expected checksum and encoding, so the
 * writer is not measured against itself. The setup tests depend on the order in which files are
 * written into the TestApp's folders.
 */
#include "System/Buffer/QVBuffer.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVVersion.h"
#include "System/Config/Setup.h"
#include "System/Text/Text.h"
#include "support/App/TestApp.h"
#include "support/Child.h"

namespace
{

TEST(ConfigFile, WritesEscapedUtf8SignedOverTheEightBitText)
{
    const test::TestApp app;
    // The key must be in place before Save, because the expected signature is the MD5 of the body
    // followed by this key.
    app.WriteSetup("[Configuration]\nSignatureKey=secret\n");
    CQVConfigFile file;
    {
        // Characters that the element name cannot carry are written as their hexadecimal code: the
        // space becomes _0x20_, the dot _0x2e_ and é, one byte in the 8-bit text, _0xe9_.
        const auto node = file.WriteNode("a b.é");
        file.AddInt("i", -1);
        file.AddUInt("u", -1);
        file.AddFloat("f", 1.5f);
        file.AddGUID("g", {1, 2});
        file.AddBuffer("b", AsBytes("abcd"));
        // The expected element has <, & and > escaped but the quote left as it is, and the
        // trailing CR LF is gone.
        file.AddString("s", "<é€œ…&\">\r\n");
        file.AddString("p", "#p#", kScrambled);
        file.AddNode("empty");
    }
    const test::TempDir folder;
    ASSERT_TRUE(file.Save(folder.Path("c.xml")));
    EXPECT_FALSE(file.Save(folder.Path("missing/c.xml")));

    const std::string body = "\t<configuration>\r\n\t\t<a_0x20_b_0x2e__0xe9_>\r\n"
                             "\t\t\t<i type=\"number\">-1</i>\r\n"
                             "\t\t\t<u type=\"number\">4294967295</u>\r\n"
                             "\t\t\t<f type=\"number\">1.500000</f>\r\n"
                             "\t\t\t<g type=\"guid\">1-2</g>\r\n"
                             "\t\t\t<b type=\"buffer\">YWJjZA==</b>\r\n"
                             "\t\t\t<s type=\"string\">&lt;é€œ…&amp;\"&gt;</s>\r\n"
                             "\t\t\t<p type=\"string\">akakak</p>\r\n"
                             "\t\t\t<empty>\r\n\t\t\t</empty>\r\n"
                             "\t\t</a_0x20_b_0x2e__0xe9_>\r\n\t</configuration>\r\n";
    // The checksum covers the 8-bit body, whereas the file holds that body converted to UTF-8.
    // Hashing the converted text would give another signature as soon as a character such as é
    // occurs. Only the first 32 characters of md5sum's output are the digest.
    const std::string signature = test::RunProgram({"md5sum"}, body + "secret").output.substr(0, 32);
    const std::string utf8 = test::RunProgram({"iconv", "-f", "CP1252", "-t", "UTF-8"}, body).output;
    EXPECT_EQ(test::ReadFile(folder.Path("c.xml")),
              "<file version=\"1\">\r\n" + utf8 + "\t<signature>" + signature + "</signature>\r\n</file>");
    EXPECT_EQ(test::RunProgram({"xmllint", "--noout", folder.Path("c.xml")}).exitCode, 0);
}

TEST(ConfigFile, ReadsBackByNameAndType)
{
    CQVConfigFile file;
    for (const char* password : {"sésame ouvre-toi", "autre"})
    {
        // The guard leaves the node at the end of each turn, so the two "user" nodes become
        // siblings and not nested; Up() below returns false because the cursor is already at the
        // top.
        const auto node = file.WriteNode("user");
        file.AddString("password", password, kScrambled);
        file.AddGUID("right", {1, 1});
        file.AddGUID("right", {2, 2});
        file.AddUShort("port", 59999);
        file.AddBuffer("key", AsBytes("abcd"));
    }
    EXPECT_FALSE(file.Up());

    ASSERT_TRUE(file.FindNode("user"));
    EXPECT_EQ(file.GetStringOr("password", "", kScrambled), "sésame ouvre-toi");
    // The entry exists but is a string, so the typed read answers with the default 7.
    EXPECT_EQ(file.GetIntOr("password", 7), 7);
    EXPECT_THAT(file.GetGUIDs("right"), testing::ElementsAre(CQVGUID{1, 1}, CQVGUID{2, 2}));
    int port = 0;
    CQVBuffer key;
    EXPECT_TRUE(file.GetUShort("port", port) && file.GetBuffer("key", key));
    EXPECT_EQ(port, 59999);
    EXPECT_EQ(key.GetText(), "abcd");

    // The cursor must leave the first "user" before the search can go on to its next sibling.
    file.Up();
    ASSERT_TRUE(file.FindNextNode("user"));
    EXPECT_EQ(file.GetStringOr("", "", kScrambled), "autre");
    file.Clear();
    EXPECT_FALSE(file.FindNode(""));
}

TEST(Ini, ReadsTheSameWithAnyLineEnd)
{
    for (const char* lineEnd : {"\r\n", "\n", "\r"})
    {
        CQVIni ini;
        // Each | stands for the line end under test. Keys split at the first '=', so k has the
        // value "a=b;[c]"; the first of two equal keys wins; spaces around a key or value are
        // kept; and text behind a section's bracket, as in "[B]e=", is read as an entry of that
        // section.
        ini.Parse(
            ReplaceAll("\xEF\xBB\xBFx=1|[A]|;note=1|stray|k=a=b;[c]|k=second| s = t|[B]e=|[A]|late=1|[C]|end=z", "|", lineEnd));
        std::string value = "default";
        EXPECT_FALSE(ini.GetValue("k", value));
        EXPECT_FALSE(ini.SelectSection("a"));
        ASSERT_TRUE(ini.SelectSection("A"));
        // x stands before the first section and late in a second [A], which is not merged into the
        // first. The failed reads also leave value untouched, as the check after the loop shows.
        for (const char* absent : {"x", ";note", "stray", "s", "K", "late"})
            EXPECT_FALSE(ini.GetValue(absent, value)) << absent;
        EXPECT_EQ(value, "default");
        EXPECT_TRUE(ini.GetValue("k", value));
        EXPECT_EQ(value, "a=b;[c]");
        EXPECT_EQ(ini.Find("A", " s "), " t");
        EXPECT_EQ(ini.Find("B", "e"), "");
        EXPECT_EQ(ini.Find("C", "end"), "z");
    }
}

TEST(Setup, TheFallbackFileCountsOnlyWithoutSetupIni)
{
    const test::TestApp app;
    app.WriteProgramFile("Language.ini", "[Language]\nDefault=DE\n");
    EXPECT_EQ(LoadSetupIni("Language.ini").Find("Language", "Default"), "DE");
    // Even an empty Setup.ini is taken in place of the whole fallback file, so the key found a
    // moment ago is gone. FindSetupValue, tested next, falls back key by key instead.
    app.WriteSetup("");
    EXPECT_EQ(LoadSetupIni("Language.ini").Find("Language", "Default"), std::nullopt);
    EXPECT_EQ(GetSetupValue("Language", "Default", "FR"), "FR");
}

// Setup.ini written for another section changes nothing of what Language.ini says, nor of the default without either.
TEST(Setup, AKeyThatSetupIniLacksIsTheFallbackFilesWhetherSetupIniIsThereOrNot)
{
    const test::TestApp app;
    EXPECT_EQ(FindSetupValue("Language", "Default", "Language.ini"), std::nullopt);
    app.WriteSetup("[Debug]\nLevel=3\n");
    EXPECT_EQ(FindSetupValue("Language", "Default", "Language.ini"), std::nullopt);
    app.WriteProgramFile("Language.ini", "[Language]\nDefault=DE\n");
    EXPECT_EQ(FindSetupValue("Language", "Default", "Language.ini"), "DE");
    app.WriteSetup("[Language]\nDefault=EN\n");
    EXPECT_EQ(FindSetupValue("Language", "Default", "Language.ini"), "EN");
}

TEST(Version, PacksTheRevisionFirstButComparesTheBuildFirst)
{
    const CQVVersion version(1, 2, 3, 4);
    EXPECT_EQ(version.GetPacked(), 0x01020403u);
    EXPECT_EQ(CQVVersion::FromPacked(0x01020403).ToString(), "1.2.3.4");
    EXPECT_TRUE(version.IsLessThan(1, 2, 4, 0));
    EXPECT_TRUE(version.IsAtLeast(1, 2, 3, 4));
    EXPECT_FALSE(version.IsGreaterThan(1, 2, 3, 4));

    CQVVersion parsed = version;
    // Each part is kept as one byte, so 300 becomes 300 - 256 = 44. From the first part that is no
    // number on, the rest is zero: the 9 after x is dropped.
    parsed.FromString("300.7.x.9");
    EXPECT_EQ(parsed.ToString(), "44.7.0.0");
}

} // namespace
