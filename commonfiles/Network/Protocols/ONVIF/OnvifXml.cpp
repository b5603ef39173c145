#include "Network/Protocols/ONVIF/OnvifXml.h"

#include "Network/Protocols/ONVIF/OnvifNamespaces.h"
#include "System/NativeText.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

#include <cctype>

namespace onvif
{

std::string Attribute(std::string_view name, std::string_view deviceText)
{
    return std::string(" ").append(name).append("=\"").append(EscapeDeviceText(deviceText)).append("\"");
}

std::string Element(std::string_view name, std::string_view content, std::string_view attributes)
{
    return std::string("<").append(name).append(attributes).append(">").append(content).append("</").append(name).append(">");
}

std::string TextElement(std::string_view name, std::string_view deviceText)
{
    return Element(name, EscapeDeviceText(deviceText));
}

std::string SchemaElement(std::string_view name, std::string_view content)
{
    return Element(name, content, Attribute("xmlns", kSchema));
}

std::string_view BoolText(bool value)
{
    return value ? "true" : "false";
}

std::string ToUtf8(std::string_view text)
{
    return ToNative(text).Bytes();
}

std::string EncodeText(std::string_view text)
{
    return EscapeXmlText(ToUtf8(text));
}

namespace
{

// "&amp;", "&#38;" or "&#x26;": a name or a number between '&' and ';'.
bool StartsWithReference(std::string_view text)
{
    const size_t end = text.find(';');
    if (end == std::string_view::npos || end < 2)
        return false;
    std::string_view body = text.substr(1, end - 1);
    if (body.starts_with("#x") || body.starts_with("#X"))
        return body.size() > 2 &&
               std::ranges::all_of(body.substr(2), [](char c) { return std::isxdigit(static_cast<uint8_t>(c)); });
    if (body.starts_with('#'))
        return body.size() > 1 &&
               std::ranges::all_of(body.substr(1), [](char c) { return std::isdigit(static_cast<uint8_t>(c)); });
    return std::isalpha(static_cast<uint8_t>(body.front())) && std::ranges::all_of(body, [](char c) {
               return std::isalnum(static_cast<uint8_t>(c)) || c == '_' || c == '-' || c == '.';
           });
}

} // namespace

std::string EscapeDeviceText(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i)
    {
        switch (text[i])
        {
        case '&': escaped += StartsWithReference(text.substr(i)) ? "&" : "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default: escaped += text[i];
        }
    }
    return escaped;
}

std::string DecodeText(std::string_view content)
{
    return FromNative(platform::NativeString(DecodeEntities(content)));
}

// "&amp;" goes first because some cameras escape their URIs twice.
std::string DecodeEntities(std::string_view content)
{
    constexpr std::pair<std::string_view, std::string_view> kEntities[] = {{"&amp;", "&"},  {"&lt;", "<"},    {"&gt;", ">"},
                                                                           {"&nbsp;", " "}, {"&quot;", "\""}, {"&apos;", "'"}};
    std::string text(content);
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
