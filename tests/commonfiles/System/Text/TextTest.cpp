/*
 * Covers the text helpers: numbers, letter case, splitting, value extraction, escaping,
 * scrambling, random text, paths, URLs and IPv4 addresses. Most tests pass literals through one
 * function and compare the result, often with inputs that are empty, malformed or at a limit.
 * Number parsing is held against the C library, and one test switches the process to a French
 * locale and back.
 */
#include "System/Text/Text.h"

#include "System/Random.h"
#include "System/Text/Format.h"
#include "System/Text/NetworkText.h"
#include "System/Text/PathText.h"
#include "System/Text/QVUri.h"
#include "platform/Disks.h"
#include "support/Child.h"

#include <clocale>
#include <numeric>

namespace
{

using testing::ElementsAre;

std::string EveryByte()
{
    // Includes the zero byte, so a function that stops at a terminator would be caught.
    std::string bytes(256, '\0');
    std::iota(bytes.begin(), bytes.end(), '\0');
    return bytes;
}

TEST(Numbers, ParseAsTheCLibraryDoes)
{
    for (const char* text :
         {"", "abc", " 42abc", "-7", "+7", "+-7", "- 7", "\t\n007", "9223372036854775807", "9223372036854775808",
          "-9223372036854775808", "-9223372036854775809", "99999999999999999999999", "-99999999999999999999999"})
    {
        // Overflow stops at the limits of the type, as strtoll does; for the unsigned form, "-7"
        // wraps to 2^64 - 7.
        EXPECT_EQ(ParseInt64(text), std::strtoll(text, nullptr, 10)) << text;
        EXPECT_EQ(ParseUInt64(text), std::strtoull(text, nullptr, 10)) << text;
    }
    // Narrower types keep the low bits and do not clamp: 300 - 256 = 44.
    EXPECT_EQ(ParseUInt8("300"), 44);
    EXPECT_EQ(ParseInt32("4294967295"), -1);
    // The view ends before the 7, which must not be read.
    EXPECT_EQ(ParseFloat(std::string_view("2.57", 3)), 2.5f);
}

TEST(Numbers, Format)
{
    EXPECT_EQ(FormatFloat(2.5f), "2.500000");
    // Units step by 1024, so 1536 is 1.5 Ko while 1023 keeps the bare unit.
    EXPECT_EQ(FormatByteSize(1536, "o", 1), "1.5 Ko");
    EXPECT_EQ(FormatByteSize(1023, "b/s", 0), "1023 b/s");
    EXPECT_EQ(FormatByteSize(0x1p40f, "o", 0), "1 To");
    // Long results must come back whole.
    for (const int width : {255, 256, 5000})
        EXPECT_EQ(Format("%*d", width, 7), std::string(width - 1, ' ') + "7");
}

TEST(Numbers, IgnoreAFrenchLocale)
{
    const test::TempDir locales;
    ASSERT_EQ(test::RunProgram({"localedef", "-i", "fr_FR", "-f", "ISO-8859-1", locales.Path("fr_FR")}).exitCode, 0);
    // LOCPATH tells the C library where to find the locale just built, so it has to be set before
    // setlocale.
    setenv("LOCPATH", locales.Path().c_str(), 1);
    ASSERT_TRUE(std::setlocale(LC_NUMERIC, "fr_FR"));
    EXPECT_EQ(FormatFloat(2.5f, 1), "2.5");
    EXPECT_EQ(ParseFloat(" 2.5x"), 2.5f);
    EXPECT_EQ(std::to_string(2.5), "2,500000"); // the locale is in force, and was put back
    std::setlocale(LC_NUMERIC, "C");
    unsetenv("LOCPATH");
}

TEST(Text, ChangesTheCaseOfTenFrenchLettersOnly)
{
    // The letters ë, ù and œ stay as they are in both directions, as do the characters next to a-z
    // and A-Z.
    EXPECT_EQ(MakeUpperLatin1("az`{àâæçèéêîôûëùœ"), "AZ`{ÀÂÆÇÈÉÊÎÔÛëùœ");
    EXPECT_EQ(MakeLowerLatin1("AZ@[ÀÂÆÇÈÉÊÎÔÛËÙ"), "az@[àâæçèéêîôûËÙ");
    EXPECT_EQ(FindNoCase("la CAMÉRA", "caméra"), 3u);
    // A start beyond the end finds nothing.
    EXPECT_EQ(FindNoCase("abc", "c", 4), std::string_view::npos);
}

TEST(Text, Splits)
{
    // Each character of the second argument separates; empty pieces are dropped and spaces kept.
    EXPECT_THAT(SplitString(";a;;b, c;", ";,"), ElementsAre("a", "b", " c"));
    // The range runs from offset 1 up to but not including 4, so only "b;c" is split.
    EXPECT_THAT(SplitStringRange("ab;cd;ef", ";", 1, 4), ElementsAre("b", "c"));
    EXPECT_THAT(SplitString("ab", ";", 9), ElementsAre());
}

TEST(Text, ExtractsValues)
{
    constexpr std::string_view kHeader = "Digest rrealm=\"Cam 1\", NONCE=abc";
    const auto extract = [&](auto function, std::string_view key, int start) {
        std::string value = "stale";
        // The last two arguments are the characters skipped before the value and those that end
        // it. The result is the offset where the value ends, or -1 with the value emptied.
        const int offset = function(kHeader, key, value, start, "=\"", ",\"\r\n");
        return value + "@" + std::to_string(offset);
    };
    // In "rrealm" the match begins at the second r, offset 8, so a search from 9 fails.
    EXPECT_EQ(extract(ExtractValueAfterKey, "realm", 0), "Cam 1@20");
    EXPECT_EQ(extract(ExtractValueAfterKey, "realm", 9), "@-1");
    EXPECT_EQ(extract(ExtractValueAfterKey, "realm", -1), "@-1");
    EXPECT_EQ(extract(ExtractValueAfterKey, "nonce", 0), "@-1");
    EXPECT_EQ(extract(ExtractValueAfterKeyNoCase, "nonce", 0), "abc@32");

    std::string value;
    for (const char* data : {"L: x\r\nnext", "L: x\r", "L: x"})
    {
        // The closing text may be missing or cut short: the value then runs to the end, without
        // the stray "\r".
        EXPECT_EQ(ExtractTextBetween(data, "L: ", "\r\n", value), 4) << data;
        EXPECT_EQ(value, "x");
    }
}

TEST(Text, SanitizesAndEscapes)
{
    // Inclusive ranges of the byte values that survive; all others become the replacement
    // character.
    constexpr std::pair<int, int> kKept[] = {{10, 10},   {13, 13},   {32, 126},  {164, 164}, {176, 176}, {181, 181},
                                             {192, 194}, {196, 196}, {198, 207}, {210, 212}, {214, 214}, {217, 220},
                                             {224, 226}, {228, 228}, {230, 239}, {242, 244}, {246, 246}, {249, 252}};
    std::string expected(256, '_');
    for (const auto& [first, last] : kKept)
        std::iota(&expected[first], &expected[last + 1], static_cast<char>(first));
    std::string text = EveryByte();
    SanitizeText(text, '_');
    EXPECT_EQ(text, expected);

    // Text that is already escaped is escaped again: "&lt;" becomes "&amp;lt;".
    EXPECT_EQ(EscapeXmlAttribute("<&lt;\"'>"), "&lt;&amp;lt;&quot;&#39;&gt;");
    EXPECT_EQ(UrlEncode("aZ9 é\n-"), "aZ9%20%e9%0a%2d");
}

TEST(Text, ScramblesReversiblyWithAChangingKey)
{
    std::set<char> keys;
    for (int i = 0; i < 50; ++i)
    {
        const std::string letters = ScrambleText(EveryByte());
        // One letter for the key, then two for each of the 256 bytes: 513.
        ASSERT_THAT(letters, testing::MatchesRegex("[A-P]{513}"));
        // An odd letter left at the end is ignored.
        ASSERT_EQ(UnscrambleText(letters + "A"), EveryByte());
        keys.insert(letters[0]);
    }
    EXPECT_GT(keys.size(), 1u);
    EXPECT_EQ(UnscrambleText(""), "");
}

TEST(Random, StaysInItsRange)
{
    std::set<uint32_t> drawn;
    for (int i = 0; i < 500; ++i)
        drawn.insert(RandomRange(5, 7));
    // Both ends of the range can be drawn.
    EXPECT_THAT(drawn, ElementsAre(5, 6, 7));
    EXPECT_THAT(RandomString(200), testing::MatchesRegex("[a-zA-Z0-9]{200}"));
    // The fixed 4 and the 8, 9, a or b mark a random GUID of version 4.
    EXPECT_THAT(NewGuidText(), testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
}

TEST(PathText, SplitsAndNormalizes)
{
    const auto parts = [](std::string_view path) {
        return GetDirectoryPart(path) + "|" + GetFileNamePart(path) + "|" + GetFileTitlePart(path) + "|" + GetExtensionPart(path);
    };
    EXPECT_EQ(parts("/a/b.c.txt"), "/a/|b.c.txt|b.c|txt");
    // The dot in a directory name does not start an extension.
    EXPECT_EQ(parts("/.local/file"), "/.local/|file|file|");
    EXPECT_EQ(parts("C:\\dir\\f.jpg"), "C:\\dir\\|f.jpg|f|jpg");
    // Without a separator the whole text counts as the directory, though the extension is still
    // found.
    EXPECT_EQ(parts("f.jpg"), "f.jpg/|||jpg");

    // Outer spaces go, repeated slashes merge and a final slash is added, but an empty path stays
    // empty and does not become the root.
    for (const auto& [path, normal] : {std::pair("", ""), {"/", "/"}, {" //a//b/ ", "/a/b/"}, {"data\\x", "data/x/"}})
        EXPECT_EQ(NormalizeDirectoryPath(path), normal);
    // Names that are just "." or ".." mean directories, so their dots are replaced too.
    for (const auto& [text, name] : {std::pair("../a\\:*\"<>|?", "..-a--------"), {"..", "--"}, {".", "-"}, {".a", ".a"}})
        EXPECT_EQ(ReplaceFileNameChars(text, '-'), name);

    const test::TempDir folder;
    const platform::TestDisk disk(platform::NativeString(folder.Path()), platform::DiskSpace{});
    // The path need not exist: the root is that of the disk that would hold it.
    EXPECT_EQ(GetPathRoot(folder.Path("not/yet/there")), folder.Path() + "/");
    EXPECT_EQ(GetPathRoot(""), "");
}

TEST(NetworkText, SplitUrlLeavesWhatTheUrlLacks)
{
    const auto split = [](std::string_view url) {
        // Marker values show which parts the call left untouched.
        std::string scheme = "S", host = "H", port = "P", path = "T";
        return SplitUrl(url, scheme, host, port, path) ? scheme + " " + host + " " + port + " " + path : "refused";
    };
    EXPECT_EQ(split("http://10.0.0.5:8080/cgi/a:b"), "http 10.0.0.5 8080 /cgi/a:b");
    // A colon after the first slash belongs to the path and is no port.
    EXPECT_EQ(split("http://cam/a:b"), "http cam P /a:b");
    // With no slash after the host, just the scheme is filled in, yet the call succeeds.
    EXPECT_EQ(split("http://cam:81"), "http H P T");
    EXPECT_EQ(split("cam/a"), "refused");
}

TEST(NetworkText, UriParts)
{
    // The user ends at the first colon, so a password may contain one. A user without a password
    // is dropped, and an "@" within the path is not taken for a login.
    const std::pair<const char*, const char*> cases[] = {
        {"rtsp://bob:p:w@cam:8554/live?x=1", "rtsp|bob|p:w|cam|8554|/live?x=1"},
        {"https://cam", "https|||cam|443|/"},
        {"ftp://bob@cam/", "ftp|||cam|21|/"},
        {"http://cam/mail?to=a:b@c", "http|||cam|80|/mail?to=a:b@c"},
        {"RTSP://cam/a", "RTSP|||cam|0|/a"},
        {"/a/b", "||||0|/b"},
        {"x:", "x||||0|/"},
        {"", "||||0|/"},
    };
    for (const auto& [url, expected] : cases)
    {
        const CQVUri uri(url);
        const std::string parts[] = {uri.scheme, uri.user, uri.password, uri.host, FormatUInt16(uri.port), uri.path};
        EXPECT_EQ(JoinStrings(parts, "|"), expected);
    }
}

TEST(NetworkText, NetmasksAndAddressOrder)
{
    for (int length = 0; length <= 32; ++length)
        EXPECT_EQ(NetmaskToPrefixLength(PrefixLengthToNetmask(length)), length);
    EXPECT_EQ(PrefixLengthToNetmask(17), "255.255.128.0");
    EXPECT_EQ(PrefixLengthToNetmask(33), "");
    // A mask must have its one bits in a row and be written plainly, so "00" is refused.
    for (const char* bad : {"255.0.255.0", "255.255.255.00", "255", ""})
        EXPECT_EQ(NetmaskToPrefixLength(bad), -1) << bad;

    // Octets compare as numbers: as text, "10" would sort before "2".
    EXPECT_TRUE(IsIPAddressGreater("10.0.0.10", "10.0.0.2"));
    // 200 has its top bit set, so a signed comparison would get this wrong.
    EXPECT_TRUE(IsIPAddressGreater("200.1.1.1", "100.1.1.1"));
    // 300 is out of range for an octet, and its low eight bits are 44.
    EXPECT_FALSE(IsIPAddressGreater("1.1.1.300", "1.1.1.44"));
}

} // namespace
