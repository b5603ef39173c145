// The small pieces from which the ONVIF client writes its requests and reads the replies. Pure functions. Any thread.
#pragma once

#include "System/Xml/QVXMLParser.h"

#include <algorithm>

namespace onvif
{

// Element takes markup: nested elements, or text that EncodeText or EscapeDeviceText made safe. TextElement and Attribute take
// text that came from the device (tokens, names, addresses) and escape it, so that nothing a device answered can shape the markup
// of a later request.
std::string Attribute(std::string_view name, std::string_view deviceText); // with a blank in front
std::string Element(std::string_view name, std::string_view content, std::string_view attributes = {});
std::string TextElement(std::string_view name, std::string_view deviceText);
std::string SchemaElement(std::string_view name, std::string_view content);
std::string_view BoolText(bool value);

std::string ToUtf8(std::string_view text);
// Both leave out the control characters that XML cannot hold, and send tab, line feed and carriage return as references.
std::string EncodeText(std::string_view text); // what an operator typed: into UTF-8, then escaped
// Text as a device wrote it in its XML, whose entities the reader leaves as they are: the references that any reader resolves
// stay, so that the device gets back the very token that it gave; every other '&', '<', '>', '"' and '\'' is escaped.
std::string EscapeDeviceText(std::string_view text);
// Text as a device wrote it, into the server's code page: every reference that EscapeDeviceText would keep is resolved, and the
// UTF-8 of the rest converted, so that EncodeText gives the device back the very characters that it gave.
std::string DecodeDeviceText(std::string_view text);
// False when the text holds a control character that XML cannot hold, and that escaping would therefore leave out.
bool CarriesInXml(std::string_view text);
std::string DecodeText(std::string_view content);
std::string DecodeEntities(std::string_view content);

// Of the first element, from `node` down, whose name contains `name`; 0 or false when there is none.
int32_t ReadNumber(const CQVXMLNode& node, std::string_view name);
bool ReadFlagInAnyCase(const CQVXMLNode& node, std::string_view name);

// One record for each of the first `capacity` children whose name contains `name`.
template <class Record>
std::vector<Record> ReadList(const CQVXMLNode& parent, std::string_view name, size_t capacity, Record (*read)(const CQVXMLNode&))
{
    const std::vector<const CQVXMLNode*> children = parent.FindChildren(name);
    std::vector<Record> records;
    for (const CQVXMLNode* child : std::span(children).first(std::min(capacity, children.size())))
        records.push_back(read(*child));
    return records;
}

// What the client's ReadReply takes for a response that is such a list. An empty one is a success.
template <class Record>
auto IntoList(std::vector<Record>& records, std::string_view name, size_t capacity, Record (*read)(const CQVXMLNode&))
{
    return [=, &records](const CQVXMLNode& response) {
        records = ReadList(response, name, capacity, read);
        return true;
    };
}

} // namespace onvif
