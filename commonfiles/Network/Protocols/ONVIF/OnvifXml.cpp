#include "Network/Protocols/ONVIF/OnvifXml.h"

#include "Network/Protocols/ONVIF/OnvifNamespaces.h"
#include "System/NativeText.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

namespace onvif
{

std::string Attribute(std::string_view name, std::string_view value)
{
    return std::string(" ").append(name).append("=\"").append(value).append("\"");
}

std::string Element(std::string_view name, std::string_view content, std::string_view attributes)
{
    return std::string("<").append(name).append(attributes).append(">").append(content).append("</").append(name).append(">");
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
