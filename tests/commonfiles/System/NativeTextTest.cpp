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
