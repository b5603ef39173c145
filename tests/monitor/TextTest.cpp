/*
 * Pins how text is read and written at its edges: numbers, encodings, tokens, JSON, XML, INI,
 * dates, versions and a byte buffer. Some lookups depend on an earlier call, such as the child
 * cursor in XML and the selected section in INI. The buffer test needs a registry and an
 * application, because a failed allocation shows as a crash code, and it compares a memory total
 * shared by the process.
 */
#include "monitor/MonitorTest.h"
#include "monitor/commonfiles/System/IO/QVPath.h"
#include "monitor/commonfiles/System/QVMemory.h"
#include "monitor/commonfiles/Text/QVIni.h"
#include "monitor/commonfiles/Text/QVJSON.h"
#include "monitor/commonfiles/Text/QVText.h"
#include "monitor/commonfiles/Text/QVXML.h"
#include "monitor/commonfiles/Utils/Buffer/QVBuffer.h"

#include <cmath>

namespace Monitor
{

TEST(MonitorText, NumbersStopAtTheFirstOtherCharacter)
{
    const std::pair<const char*, int32_t> cases[] = {{"  +12x", 12},
                                                     {"-3", -3},
                                                     {"abc", 0},
                                                     {"", 0},
                                                     {"+-1", 0},
                                                     {"99999999999999999999", INT32_MAX},
                                                     {"-3000000000", INT32_MIN}};
    for (const auto& [text, number] : cases)
        EXPECT_EQ(ParseInt(text), number) << text;
}

TEST(MonitorText, OnlyTextThatIsNotUTF8IsConverted)
{
    EXPECT_EQ(EnsureUTF8("é€😀"), "é€😀");
    EXPECT_EQ(EnsureUTF8("caf\xE9"), "café");
    // These are an overlong slash, a surrogate, a code point above U+10FFFF, a cut sequence and a
    // lone continuation byte. In each case the whole text is taken as Latin-1.
    for (const char* malformed : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\x80"})
        EXPECT_EQ(EnsureUTF8(malformed), Latin1ToUTF8(malformed));
}

TEST(MonitorText, TokensParametersAndPaths)
{
    EXPECT_THAT(SplitStringRange(",,a,,b,", ","), ElementsAre("a", "b"));
    EXPECT_THAT(SplitStringRange("a b\0c"s, ""), ElementsAre("a b", "c"));
    // The second figure is the index just past the value: the 3 stands at 14, so it is 15. A name
    // without a value gives an empty one at the end of the text.
    EXPECT_THAT(GetParameterValue("GET /log?days=3 HTTP", "days", "=: ", " &"), Optional(FieldsAre("3", 15)));
    EXPECT_THAT(GetParameterValue("/log?days", "days", "=", "&"), Optional(FieldsAre("", 9)));
    EXPECT_FALSE(GetParameterValue("Days=3", "days", "=", "&"));
    EXPECT_EQ(ToUpperLatin1("a\xE9\xEB"), "A\xC9\xEB");
    EXPECT_EQ(NormalizeDirectoryPath(" /a///b/ "), "/a/b/");
    EXPECT_EQ(GetDirectoryPart(""), "/");
    EXPECT_EQ(GetFileExtension("/a.d/name"), "");
}

TEST(MonitorJSON, LayoutNumbersAndEscapes)
{
    CQVJSON document(CQVJSON::Type::Object);
    document.AddString("a\"", "\\\x1F\n\xE9");
    document.AddArray("empty");
    CQVJSONNode& list = document.AddArray("list");
    // Numbers keep six significant digits, so 1234567.5 loses its end. NaN and infinity don't
    // exist in JSON and become 0, as does -0. 2^63 is the first value too large for a signed
    // 64-bit integer.
    for (const double number : {-0.0, 2.5, 1234567.5, 1e20, 0x1p63, std::nan(""), HUGE_VAL})
        list.AddNumber({}, number);
    list.Add(CQVJSON::Type::Null);
    EXPECT_EQ(ReplaceAll(document.Serialize(), "\r\n", "|"),
              "{|\t\"a\\\"\": \"\\\\\\u001f\\u000aé\",|\t\"empty\": [|\t],|\t\"list\": [|\t\t0,|\t\t2.5,|\t\t1.23457e+06,|"
              "\t\t1e+20,|\t\t9.22337e+18,|\t\t0,|\t\t0,|\t\tnull|\t]|}");
}

TEST(MonitorXML, ReadsElementsAttributesAndEntities)
{
    CQVXML document;
    // The slash inside quotes doesn't close the element, y is read without its equals sign, and
    // </wrong> closes b whatever its name. Entities are decoded once, so &amp;lt; gives &lt; and
    // not a bracket.
    ASSERT_TRUE(document.Parse("<?xml version=\"1.0\"?>\r\n<a x=\"1 /2\" y\"&amp;lt;\">\r\n\t<ns:b>one=\"?\"</ns:b><c />"
                               "<b>&#65;&lt;</wrong>tail</a><after/>"));
    EXPECT_EQ(document.GetName(), "a");
    EXPECT_EQ(document.GetAttribute("version"), "");
    EXPECT_EQ(document.GetAttribute("x"), "1 /2");
    EXPECT_EQ(document.GetAttribute("y"), "&lt;");
    EXPECT_EQ(document.GetValue(), "tail");
    EXPECT_FALSE(document.FindNode("after"));

    std::vector<std::string> values;
    document.ResetChildCursor();
    while (const CQVXMLNode* child = document.FindNextChild("b"))
        values.push_back(child->GetValue());
    EXPECT_THAT(values, ElementsAre("one=\"?\"", "&#65;<"));
}

TEST(MonitorXML, SurvivesAnyMixOfMarkup)
{
    CQVXML document;
    EXPECT_FALSE(document.Parse(" <a/>"));
    constexpr std::string_view kAlphabet = "<>/ \"?a";
    for (int number = 0; number < 7 * 7 * 7 * 7 * 7 * 7; ++number)
    {
        std::string text = "<";
        // The digits of the number in base 7 pick the characters, lowest first: 9 is 2 then 1,
        // which gives "/>". Up to six are added to the leading '<' that Parse requires.
        for (int rest = number; rest > 0; rest /= 7)
            text += kAlphabet[rest % 7];
        ASSERT_TRUE(document.Parse(text + "\"a"));
    }
}

TEST(MonitorIni, LineFeedsEndCommentsAndStrayLines)
{
    CQVIni ini;
    // Keys and values keep their spaces, and a value may contain '='. The first of two equal keys
    // wins, and so does the first of two equal sections, which is why hidden isn't found.
    ini.Parse("lost=1\n[s] x=1\n; a=comment\n#b=too\nstray\nkey = value\r\na=b=c\na=second\nempty=\n[s]\nhidden=1");
    ASSERT_TRUE(ini.SelectSection("s"));
    EXPECT_EQ(ini.GetValue(" x"), "1");
    EXPECT_EQ(ini.GetValue("key "), " value");
    EXPECT_EQ(ini.GetValue("a"), "b=c");
    EXPECT_EQ(ini.GetValue("empty"), "");
    for (const char* absent : {"lost", "; a", "#b", "A", "hidden"})
        EXPECT_FALSE(ini.GetValue(absent)) << absent;
    EXPECT_FALSE(ini.SelectSection("S"));
    EXPECT_FALSE(ini.AddValue("k", "v"));
}

TEST(MonitorDateTime, Styles)
{
    constexpr FileTime kFriday = 133'537'755'092'500'000;
    const std::pair<int, const char*> cases[] = {{0, "Vendredi 1 Mars 2024  14:05:09, 250"},
                                                 {1, "01 03 2024 14h05m09s 250ms"},
                                                 {4, "Ven. 1 Mars 2024   14:05:09,250"},
                                                 {11, "010324140509"},
                                                 {13, "Fri, 1 Mar 2024 14:05:09 GMT"},
                                                 {18, "2024-03-01T14:05:09.250Z"},
                                                 {25, ""}};
    for (const auto& [style, text] : cases)
        EXPECT_EQ(CQVDateTime::FormatStyle(kFriday, static_cast<DateStyle>(style)), text);
    // A day earlier is Thursday 29 February, weekday 04. The month comes in Latin-1, and the
    // unknown %q is left as it stands.
    EXPECT_EQ(CQVDateTime::Format(kFriday - kFileTimeDay, "%MMM %WW %q"), "F\xE9v. 04 %q");
    EXPECT_EQ(CQVDateTime::Format(1, "%YYYY %MM %DD %W"), "1601 01 01 1");
    EXPECT_EQ(FormatLocalTime(FileTime{1} << 63, DateStyle::Status), "invalid format");
}

TEST(MonitorVersion, ThirdAndFourthNumbersChangePlaces)
{
    EXPECT_EQ(CQVVersion{0x01020304}.ToString(), "1.2.4.3");
    EXPECT_EQ(CQVVersion::FromString("1.2.4.3").value, 0x01020304u);
    // Each number is kept in one byte, so 257 becomes 1. The x ends the reading, and the last 1 is
    // lost.
    EXPECT_EQ(CQVVersion::FromString("5.257x.1").ToString(), "5.1.0.0");
}

TEST(MonitorBuffer, SearchesBoundsAndAccounting)
{
    CQVGlobal registry;
    TestApp application(registry);
    const uint64_t before = CQVMemory::Get().GetFigures().total;
    {
        CQVBuffer buffer;
        buffer.Append("un \xC9T\xC9\0 fin"s + std::string(1000, ' '));
        EXPECT_GE(CQVMemory::Get().GetFigures().total, before + 1000);
        EXPECT_EQ(buffer.FindStringNoCase("\xE9t\xE9"), 3u);
        EXPECT_EQ(buffer.ToString().size(), 6u);
        // One byte is left at the last position, so a length of 1 fits and 2 does not.
        EXPECT_TRUE(buffer.ReadStringAt(1, buffer.GetSize() - 1));
        EXPECT_FALSE(buffer.ReadStringAt(2, buffer.GetSize() - 1));
        EXPECT_FALSE(buffer.SetSize(SIZE_MAX));
        EXPECT_EQ(application.lastCrash, 14);
        // The failed resize must leave the contents as they were. The search also passes the zero
        // byte at 6, where ToString stops.
        EXPECT_EQ(buffer.FindString("fin"), 8u);
    }
    EXPECT_EQ(CQVMemory::Get().GetFigures().total, before);
}

} // namespace Monitor
