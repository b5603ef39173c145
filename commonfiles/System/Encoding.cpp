#include "System/Encoding.h"

#include <algorithm>
#include <bit>
#include <openssl/evp.h>

namespace
{

constexpr std::string_view kUpperHexDigits = "0123456789ABCDEF";
constexpr std::string_view kLowerHexDigits = "0123456789abcdef";
constexpr std::string_view kBase64Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kNotADigit = 255;

using DigitValues = std::array<uint8_t, 256>;

constexpr DigitValues ValuesOf(std::initializer_list<std::string_view> alphabets)
{
    DigitValues values;
    values.fill(kNotADigit);
    for (const std::string_view digits : alphabets)
    {
        for (size_t value = 0; value < digits.size(); ++value)
            values[digits[value]] = static_cast<uint8_t>(value);
    }
    return values;
}

constexpr DigitValues kHexValues = ValuesOf({kUpperHexDigits, kLowerHexDigits});
constexpr DigitValues kBase64Values = ValuesOf({kBase64Digits});

std::string ToHex(ByteSpan bytes, std::string_view digits)
{
    std::string text;
    text.reserve(2 * bytes.size());
    for (const uint8_t byte : bytes)
    {
        text += digits[byte >> 4];
        text += digits[byte & 0x0F];
    }
    return text;
}

// The length of the UTF-8 sequence that begins `bytes`, or of as much of it as is there.
size_t GetSequenceLength(ByteSpan bytes)
{
    const size_t announced = std::countl_one(bytes[0]);
    size_t length = 1;
    while (length < announced && length < bytes.size() && (bytes[length] & 0xC0) == 0x80)
        ++length;
    return length;
}

char SequenceToLatin1(ByteSpan sequence)
{
    if (sequence[0] < 0x80)
        return static_cast<char>(sequence[0]);
    const bool fitsOneByte = sequence.size() == 2 && (sequence[0] == 0xC2 || sequence[0] == 0xC3);
    return fitsOneByte ? static_cast<char>(sequence[0] << 6 | (sequence[1] & 0x3F)) : '?';
}

// Windows-1252's bytes 0x80 to 0x9F, 0 where it has none.
constexpr std::array<char16_t, 32> kWindows1252HighCodePoints{
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0x017D, 0,
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0x017E, 0x0178};

template <size_t Size>
std::array<uint8_t, Size> Digest(ByteSpan bytes, const EVP_MD* algorithm)
{
    std::array<uint8_t, Size> digest{};
    // A digest of zeros would make every password match, so a library that cannot compute one ends the process.
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), nullptr, algorithm, nullptr) != 1)
        std::terminate();
    return digest;
}

} // namespace

std::string HexEncode(ByteSpan bytes)
{
    return ToHex(bytes, kUpperHexDigits);
}

CQVBuffer HexDecode(std::string_view text)
{
    const ByteSpan digits = AsBytes(text);
    CQVBuffer bytes(digits.size() / 2);
    for (size_t i = 0; i < bytes.GetSize(); ++i)
        bytes[i] = static_cast<uint8_t>(kHexValues[digits[2 * i]] << 4 | kHexValues[digits[2 * i + 1]]);
    return bytes;
}

std::string Latin1ToUtf8(std::string_view text)
{
    std::string utf8;
    utf8.reserve(text.size());
    for (const uint8_t byte : AsBytes(text))
    {
        if (byte < 0x80)
            utf8 += static_cast<char>(byte);
        else
            utf8 += {static_cast<char>(0xC0 | byte >> 6), static_cast<char>(0x80 | (byte & 0x3F))};
    }
    return utf8;
}

std::string Utf8ToLatin1(std::string_view text)
{
    std::string latin1;
    latin1.reserve(text.size());
    for (ByteSpan rest = AsBytes(text); !rest.empty();)
    {
        const size_t length = GetSequenceLength(rest);
        latin1 += SequenceToLatin1(rest.first(length));
        rest = rest.subspan(length);
    }
    return latin1;
}

std::optional<char> CodePointToWindows1252(uint32_t code)
{
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF))
        return static_cast<char>(code);
    const auto found = std::ranges::find(kWindows1252HighCodePoints, code);
    if (code == 0 || found == kWindows1252HighCodePoints.end())
        return std::nullopt;
    return static_cast<char>(0x80 + (found - kWindows1252HighCodePoints.begin()));
}

std::string Utf8ToWindows1252(std::string_view text)
{
    std::string converted;
    converted.reserve(text.size());
    for (ByteSpan rest = AsBytes(text); !rest.empty();)
    {
        const size_t announced = std::countl_one(rest[0]);
        const size_t length = GetSequenceLength(rest);
        if (announced == 0)
            converted += static_cast<char>(rest[0]);
        else if (announced == 1 || announced > 4 || length != announced)
            converted += '?';
        else
        {
            // The shortest code point of each length: a longer form of a smaller one would smuggle a '<' past a check.
            constexpr uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
            uint32_t code = rest[0] & (0x7F >> length);
            for (size_t i = 1; i < length; ++i)
                code = code << 6 | (rest[i] & 0x3F);
            converted += code < kSmallest[length] ? '?' : CodePointToWindows1252(code).value_or('?');
        }
        rest = rest.subspan(length);
    }
    return converted;
}

std::string Base64Encode(ByteSpan bytes)
{
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    EVP_EncodeBlock(reinterpret_cast<uint8_t*>(text.data()), bytes.data(), static_cast<int>(bytes.size()));
    return text;
}

// OpenSSL's decoder insists on the padding, which some cameras leave out.
std::optional<CQVBuffer> Base64Decode(std::string_view text)
{
    CQVBuffer bytes;
    bytes.Reserve(text.size() / 4 * 3 + 2);
    uint32_t bits = 0;
    int bitCount = 0;
    bool padded = false;
    for (const uint8_t character : AsBytes(text))
    {
        padded = padded || character == '=';
        if (character == '=' || character == ' ' || character == '\t' || character == '\r' || character == '\n')
            continue;
        if (padded || kBase64Values[character] == kNotADigit)
            return std::nullopt;
        bits = bits << 6 | kBase64Values[character];
        bitCount += 6;
        if (bitCount >= 8)
        {
            bitCount -= 8;
            bytes.AppendUInt8(static_cast<uint8_t>(bits >> bitCount));
        }
    }
    const bool endsInLoneDigit = bitCount == 6;
    if (endsInLoneDigit)
        return std::nullopt;
    return bytes;
}

std::string MD5Hex(ByteSpan bytes)
{
    return ToHex(Digest<16>(bytes, EVP_md5()), kLowerHexDigits);
}

std::array<uint8_t, 20> SHA1Digest(ByteSpan bytes)
{
    return Digest<20>(bytes, EVP_sha1());
}
