#include "System/NativeText.h"
#include "support/Child.h"

#include <gtest/gtest.h>
#include <random>

using platform::NativeString;

TEST(NativeText, AgreesWithIconv)
{
    std::string text;
    for (int byte = 1; byte <= 0xFF; ++byte)
    {
        if (byte != 0x81 && byte != 0x8D && byte != 0x8F && byte != 0x90 && byte != 0x9D)
            text += static_cast<char>(byte);
    }
    const std::string utf8 = test::RunProgram({"iconv", "-f", "CP1252", "-t", "UTF-8"}, text).output;
    EXPECT_EQ(ToNative(text).Bytes(), utf8);
    EXPECT_EQ(FromNative(NativeString(utf8)), text);
}

TEST(NativeText, AnyNameComesBackUnchanged)
{
    // Pieces of Cyrillic, Chinese, the euro sign, the escape byte's own character and what looks like an escape.
    constexpr std::string_view kBytes = "\xD0\x98\xE4\xB8\xAD\xE2\x82\xAC\xC2\x81\xC3\xA9\xFF/.C3";
    std::mt19937 random(1);
    for (int round = 0; round < 2000; ++round)
    {
        std::string bytes(8, ' ');
        std::ranges::generate(bytes, [&] { return kBytes[random() % kBytes.size()]; });
        ASSERT_EQ(ToNative(FromNative(NativeString(bytes))).Bytes(), bytes);
    }
}

TEST(NativeText, AnEscapeCannotHideASeparator)
{
    for (const std::string digits : {"2F", "2E", "00", "-1", "F"})
        EXPECT_EQ(ToNative("\x81" + digits).Bytes(), "\xC2\x81" + digits);
}

// Where a file or a peer takes the server's text as UTF-8, "€", "œ" and "…" are their Windows-1252 selves, not the control
// characters of the same numbers; and what a writer that took the text for ISO-8859-1 made of them reads back as was meant.
TEST(NativeText, TextGoesToUtf8AsWindows1252AndOldFormsReadBack)
{
    const struct
    {
        std::string_view text, utf8, asLatin1;
    } kCases[] = {
        {"café", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"5 €", "5 \xE2\x82\xAC", "5 \xC2\x80"},
        {"œuvre…", "\xC5\x93uvre\xE2\x80\xA6", "\xC2\x9Cuvre\xC2\x85"},
        {"Š‰ÿ", "\xC5\xA0\xE2\x80\xB0\xC3\xBF", "\xC2\x8A\xC2\x89\xC3\xBF"},
        {"\x81\x8D\x9D", "\xC2\x81\xC2\x8D\xC2\x9D", "\xC2\x81\xC2\x8D\xC2\x9D"}, // the bytes that the code page leaves undefined
        {"", "", ""},
    };
    for (const auto& [text, utf8, asLatin1] : kCases)
    {
        EXPECT_EQ(TextToUtf8(text), utf8) << text;
        EXPECT_EQ(TextFromUtf8(utf8), text) << text;
        EXPECT_EQ(TextFromUtf8(asLatin1), text) << text;
        EXPECT_EQ(TextFromStrictUtf8(utf8), std::string(text)) << text;
        EXPECT_EQ(TextFromStrictUtf8(asLatin1), std::string(text)) << text;
    }
    // Letters beyond the code page come back as they came, as a file name does.
    for (const std::string_view utf8 : {"\xE5\x8C\x97\xE4\xBA\xAC \xE2\x82\xAC", "\xD0\x98\xC3\xA9", "\xF0\x9F\x98\x80"})
        EXPECT_EQ(TextToUtf8(TextFromUtf8(utf8)), utf8) << utf8;
    EXPECT_EQ(TextFromUtf8("\xE4\xBA\xAC\xC2\x80"), FromNative(NativeString("\xE4\xBA\xAC")) + "€");
}

// A protocol that must not read on past a broken text takes nothing from it.
TEST(NativeText, StrictUtf8RefusesBrokenSequences)
{
    const std::pair<std::string_view, std::string_view> kDecoded[] = {
        {"abc", "abc"}, {"\xC3\xA9", "é"}, {"\xE2\x82\xAC!", "€!"}, {"a\xC0\x80z", std::string_view("a\0z", 3)}, {"", ""}};
    for (const auto& [utf8, expected] : kDecoded)
        EXPECT_EQ(TextFromStrictUtf8(utf8), std::string(expected)) << utf8;
    EXPECT_EQ(TextToUtf8(TextFromStrictUtf8("\xE4\xBA\xAC").value_or("")), "\xE4\xBA\xAC");
    for (const char* broken : {"\x80", "a\xBF", "\xF0\x9F\x98\x80", "\xF8\x80\x80\x80\x80", "\xC3", "\xE2\x82", "\xC3x"})
        EXPECT_FALSE(TextFromStrictUtf8(broken)) << broken;
}
