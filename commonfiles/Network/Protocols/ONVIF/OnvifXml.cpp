/*
 * Turns text into XML for requests and turns the text of replies back. Text reaches the markup by
 * two routes: what an operator typed is converted to UTF-8 and escaped in full, while what a
 * device wrote keeps the references it already holds. Both end in one escaping routine, whose flag
 * makes that difference. The way back either resolves in one pass exactly the references that
 * escaping would keep, or runs a looser chain of replacements. No state is shared between calls.
 */
#include "Network/Protocols/ONVIF/OnvifXml.h"

#include "Network/Protocols/ONVIF/OnvifNamespaces.h"
#include "System/NativeText.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

#include <charconv>
#include <optional>

namespace onvif
{

std::string Attribute(std::string_view name, std::string_view deviceText)
{
    // The blank in front lets several results be strung together and passed to Element as its
    // attributes.
    return std::string(" ").append(name).append("=\"").append(EscapeDeviceText(deviceText)).append("\"");
}

std::string Element(std::string_view name, std::string_view content, std::string_view attributes)
{
    // Nothing is escaped here, so content and attributes must already be finished markup.
    return std::string("<").append(name).append(attributes).append(">").append(content).append("</").append(name).append(">");
}

std::string TextElement(std::string_view name, std::string_view deviceText)
{
    return Element(name, EscapeDeviceText(deviceText));
}

std::string SchemaElement(std::string_view name, std::string_view content)
{
    // The default namespace set here also holds for the children, so those can be built with plain
    // Element.
    return Element(name, content, Attribute("xmlns", kSchema));
}

std::string_view BoolText(bool value)
{
    return value ? "true" : "false";
}

std::string ToUtf8(std::string_view text)
{
    return TextToUtf8(text);
}

namespace
{

constexpr std::string_view kPredefinedEntities[] = {"amp", "lt", "gt", "quot", "apos"};

// Whether XML 1.0 lets a document hold the character at all, even as a reference.
bool IsXmlCharacter(uint32_t code)
{
    // Surrogates (0xD800 to 0xDFFF), 0xFFFE and 0xFFFF fall into the gaps between the ranges.
    return code == '\t' || code == '\n' || code == '\r' || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

std::optional<uint32_t> ReadCharacterNumber(std::string_view digits, int base)
{
    uint32_t code = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), code, base);
    // All digits must be used up: "38" gives 38, while "", "3z" and a number too big for 32 bits
    // give nothing.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return code;
}

// "&amp;", "&#38;" or "&#x26;": one of the references that any XML reader resolves, between '&' and ';'.
bool StartsWithReference(std::string_view text)
{
    const size_t end = text.find(';');
    // A ';' at index 1 means "&;", which has no body. In "a & b; c" the body is " b", which
    // matches no entity, so that '&' counts as plain text.
    if (end == std::string_view::npos || end < 2)
        return false;
    const std::string_view body = text.substr(1, end - 1);
    std::optional<uint32_t> code;
    if (body.starts_with("#x") || body.starts_with("#X"))
        code = ReadCharacterNumber(body.substr(2), 16);
    else if (body.starts_with('#'))
        code = ReadCharacterNumber(body.substr(1), 10);
    else
        return std::ranges::find(kPredefinedEntities, body) != std::end(kPredefinedEntities);
    return code && IsXmlCharacter(*code);
}

// Escapes what would be markup. Tab, line feed and carriage return go as references, which no reader folds into a blank; the
// other control characters cannot be in an XML document at all and are left out.
std::string EscapeForXml(std::string_view text, bool keepReferences)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        switch (c)
        {
        // Only the '&' is decided here; the rest of a kept reference passes through as ordinary
        // characters. With keepReferences "&amp;" stays as it is, without it becomes "&amp;amp;",
        // and "R&D" becomes "R&amp;D" either way.
        case '&': escaped += keepReferences && StartsWithReference(text.substr(i)) ? "&" : "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        case '\t': escaped += "&#9;"; break;
        case '\n': escaped += "&#10;"; break;
        case '\r': escaped += "&#13;"; break;
        default:
            // Bytes from 0x80 up are parts of UTF-8 sequences and pass one by one, without a check
            // of the sequence.
            if (IsXmlCharacter(static_cast<uint8_t>(c)) || static_cast<uint8_t>(c) >= 0x80)
                escaped += c;
        }
    }
    return escaped;
}

void AppendUtf8(std::string& text, uint32_t code)
{
    // The lead byte tells the length, and each later byte carries six bits. 0xE9 becomes C3 A9,
    // and 0x20AC becomes E2 82 AC.
    if (code < 0x80)
        text += static_cast<char>(code);
    else if (code < 0x800)
        text.append({static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))});
    else if (code < 0x10000)
        text.append({static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
                     static_cast<char>(0x80 | (code & 0x3F))});
    else
        text.append({static_cast<char>(0xF0 | code >> 18), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
                     static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))});
}

// The character of a reference that StartsWithReference accepted, between '&' and ';'.
uint32_t ResolveReference(std::string_view body)
{
    constexpr std::pair<std::string_view, char> kCharacters[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    if (body.starts_with("#x") || body.starts_with("#X"))
        return ReadCharacterNumber(body.substr(2), 16).value_or('?');
    if (body.starts_with('#'))
        return ReadCharacterNumber(body.substr(1), 10).value_or('?');
    for (const auto& [name, character] : kCharacters)
    {
        if (body == name)
            return static_cast<uint8_t>(character);
    }
    return '?';
}

} // namespace

std::string DecodeDeviceText(std::string_view text)
{
    std::string utf8;
    utf8.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        // One pass, so a resolved character is never read again: "&amp;lt;" gives the text "&lt;",
        // not "<".
        if (text[i] != '&' || !StartsWithReference(text.substr(i)))
        {
            utf8 += text[i];
            continue;
        }
        const size_t end = text.find(';', i);
        AppendUtf8(utf8, ResolveReference(text.substr(i + 1, end - i - 1)));
        // Stops on the ';', which the loop's own increment then steps over.
        i = end;
    }
    // Converted only at the end, so that characters from numeric references, appended as UTF-8, go
    // through the same conversion as the rest.
    return TextFromUtf8(utf8);
}

std::string EncodeText(std::string_view text)
{
    // References are not kept, because an operator who types "&amp;" means those five characters.
    // Conversion comes first, as the escaping passes bytes from 0x80 up unchanged.
    return EscapeForXml(ToUtf8(text), false);
}

std::string EscapeDeviceText(std::string_view text)
{
    return EscapeForXml(text, true);
}

bool CarriesInXml(std::string_view text)
{
    // The same test as the default case of EscapeForXml; the two must change together, or text
    // would pass here and still lose characters there.
    return std::ranges::all_of(text,
                               [](char c) { return IsXmlCharacter(static_cast<uint8_t>(c)) || static_cast<uint8_t>(c) >= 0x80; });
}

std::string DecodeText(std::string_view content)
{
    return TextFromUtf8(DecodeEntities(content));
}

// "&amp;" goes first because some cameras escape their URIs twice.
std::string DecodeEntities(std::string_view content)
{
    constexpr std::pair<std::string_view, std::string_view> kEntities[] = {{"&amp;", "&"},  {"&lt;", "<"},    {"&gt;", ">"},
                                                                           {"&nbsp;", " "}, {"&quot;", "\""}, {"&apos;", "'"}};
    std::string text(content);
    // Each entity is replaced in the result of the one before, so "&amp;lt;" becomes "&lt;" and
    // then "<". Numeric references stay as they are.
    for (const auto& [entity, character] : kEntities)
        text = ReplaceAll(text, entity, character);
    return text;
}

int32_t ReadNumber(const CQVXMLNode& node, std::string_view name)
{
    return ParseInt32(node.GetNodeValue(name));
}

bool ReadFlagInAnyCase(const CQVXMLNode& node, std::string_view name)
{
    return EqualsNoCase(node.GetNodeValue(name), "true");
}

} // namespace onvif
