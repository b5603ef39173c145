/*
 * Compares the text and digest conversions with command-line tools, which get the same bytes on
 * their standard input, and checks malformed input against fixed answers. The tests need those
 * programs on the machine.
 */
#include "System/Encoding.h"

#include "support/Child.h"

#include <gmock/gmock.h>
#include <numeric>

namespace
{

TEST(Encoding, AgreesWithTheSystemTools)
{
    std::string all(256, '\0');
    std::iota(all.begin(), all.end(), '\0');
    // The lengths 0, 256, 255 and 254 leave 0, 1, 0 and 2 bytes over after groups of three, so
    // Base64 ends without padding, with two signs and with one.
    for (const std::string_view bytes :
         {std::string_view(), std::string_view(all), std::string_view(all).substr(1), std::string_view(all).substr(2)})
    {
        const auto tool = [&](const test::Arguments& command) { return test::RunProgram(command, bytes).output; };
        EXPECT_EQ(MD5Hex(bytes), tool({"md5sum"}).substr(0, 32));
        EXPECT_TRUE(HexDecode(tool({"sha1sum"}).substr(0, 40)).IsEqual(SHA1Digest(AsBytes(bytes))));
        EXPECT_EQ(HexEncode(AsBytes(bytes)), tool({"basenc", "--base16", "-w0"}));
        EXPECT_EQ(Base64Encode(bytes), tool({"base64", "-w0"}));
        // Without -w0 the tool breaks its output into lines, so the decoder has to skip line ends.
        EXPECT_EQ(Base64Decode(tool({"base64"})).value().GetText(), bytes);
        EXPECT_EQ(Latin1ToUtf8(bytes), tool({"iconv", "-f", "latin1", "-t", "utf8"}));
        EXPECT_EQ(Utf8ToLatin1(Latin1ToUtf8(bytes)), bytes);
    }
}

TEST(Encoding, DamagedInput)
{
    // A bad digit counts as all ones: x1 gives F1 and 1x gives FF. The last 7 has no partner and
    // is dropped.
    EXPECT_EQ(HexEncode(HexDecode("0aFfx11x7")), "0AFFF1FF");
    EXPECT_EQ(Base64Decode("YWI").value().GetText(), "ab");
    for (const char* text : {"Y", "YW*j", "YQ==YQ==", "YWJé"})
        EXPECT_FALSE(Base64Decode(text)) << text;

    // One '?' replaces a whole character outside Latin-1, however many bytes it took. A lead byte
    // without its continuation costs one '?', and the x after it is kept.
    const std::pair<std::string_view, std::string_view> kUtf8Cases[] = {
        {"\xE2\x82\xACx", "?x"}, {"\xF0\x9F\x98\x80x", "?x"}, {"\xC4\x81x", "?x"}, {"\xC3x", "?x"},
        {"x\xE2\x82", "x?"},     {"\x80\xC3\xA9", "?é"},      {"\xC0\xAF", "?"}};
    for (const auto& [utf8, expected] : kUtf8Cases)
        EXPECT_EQ(Utf8ToLatin1(utf8), expected);
}

TEST(Encoding, Utf8ToWindows1252AgreesWithIconvAndMarksWhatItLacks)
{
    std::string defined;
    for (int byte = 1; byte < 256; ++byte)
    {
        if (std::string_view("\x81\x8D\x8F\x90\x9D").find(static_cast<char>(byte)) == std::string_view::npos)
            defined += static_cast<char>(byte);
    }
    const std::string utf8 = test::RunProgram({"iconv", "-f", "cp1252", "-t", "utf8"}, defined).output;
    EXPECT_EQ(Utf8ToWindows1252(utf8), defined);
    // C0 BC and E0 80 BC are overlong spellings of '<'; each becomes one '?' and not the sign
    // itself.
    for (const auto& [text, expected] : {std::pair<std::string_view, std::string_view>{"\xC2\x81\xC5\x91x", "??x"},
                                         {"\xF0\x9F\x98\x80x", "?x"},
                                         {"\xC0\xBC\xE0\x80\xBCx", "??x"},
                                         {"\xC3x\xE2\x82", "?x?"}})
        EXPECT_EQ(Utf8ToWindows1252(text), expected) << text;
}

} // namespace
