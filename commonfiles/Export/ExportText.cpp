/*
 * Writes an export's description as lines of XML and reads it back. Names pass through the table
 * of entities on the way out and through the same table backwards on the way in. Reading looks for
 * the closing tag, parses, then checks the streams one by one, and a single bad one refuses the
 * whole description.
 */
#include "Export/ExportText.h"

#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "System/Xml/QVXMLParser.h"

#include <array>
#include <ranges>

namespace
{

struct TEntity
{
    std::string_view character;
    std::string_view name;
};

// The ampersand is escaped first and unescaped last.
constexpr std::array kEntities{TEntity{"&", "&amp;"}, TEntity{"<", "&lt;"}, TEntity{">", "&gt;"}, TEntity{"\"", "&quot;"}};

// Begins with a blank, so that calls can be strung together right behind a tag's name. The value
// goes in as it is: a name has to pass EscapeExportName first, or a quote in it would end the
// attribute early.
std::string Attribute(std::string_view name, std::string_view value)
{
    return std::string(" ").append(name).append("=\"").append(value).append("\"");
}

// The reader takes a document that is cut short for one that ends there. That would leave out the streams that followed, and
// open the export to users without a right on them.
bool HasItsEnd(std::string_view xml)
{
    return Contains(xml, "</exportation>");
}

// Two dots are refused anywhere, so "a..b" fails as well as "..". An empty type passes.
bool IsPlainFolderName(std::string_view type)
{
    return type.find_first_of("/\\") == std::string_view::npos && !Contains(type, "..");
}

} // namespace

std::string EscapeExportName(std::string_view name)
{
    std::string text(name);
    // The parameter is unsigned so that bytes from 0x80 up, as in UTF-8 text, do not count as
    // negative values and get dropped.
    std::erase_if(text, [](unsigned char c) { return c < ' ' && c != '\t'; });
    // "a<b" becomes "a&lt;b". Were the ampersand replaced after that, the result would be
    // "a&amp;lt;b".
    for (const TEntity& entity : kEntities)
        text = ReplaceAll(text, entity.character, entity.name);
    return text;
}

std::string UnescapeExportName(std::string_view text)
{
    std::string name(text);
    // "&amp;lt;" passes the step for "&lt;" untouched and ends as the text "&lt;". With the
    // ampersand first it would end as "<".
    for (const TEntity& entity : kEntities | std::views::reverse)
        name = ReplaceAll(name, entity.name, entity.character);
    return name;
}

std::string FormatExportation(const TExportation& description, std::string_view linePrefix, std::optional<uint64_t> length)
{
    std::string text;
    const auto addLine = [&](const std::string& line) { text.append(linePrefix).append(line).append("\r\n"); };
    addLine("<exportation" + Attribute("guid", description.guid.ToString()) + Attribute("date", FormatUInt64(description.date)) +
            Attribute("name", EscapeExportName(description.name)) + (length ? Attribute("length", FormatUInt64(*length)) : "") +
            Attribute("begin", FormatUInt64(description.begin)) + Attribute("end", FormatUInt64(description.end)) + ">");
    for (const TExportation::TStream& stream : description.streams)
    {
        addLine("<stream" + Attribute("guid", stream.streamGUID.ToString()) + Attribute("type", stream.type) + ">");
        addLine("<name>" + EscapeExportName(stream.name) + "</name>");
        if (!stream.linkGUID.IsNull())
            addLine("<link>" + stream.linkGUID.ToString() + "</link>");
        addLine("</stream>");
    }
    addLine("</exportation>");
    return text;
}

// Looser than ParseExportation: a description with 129 streams passes here and is refused there.
bool HoldsExportation(std::string_view xml)
{
    CQVXMLParser parser;
    return HasItsEnd(xml) && parser.ParseData(xml) && parser.FindNode("exportation");
}

std::optional<TExportation> ParseExportation(std::string_view xml)
{
    CQVXMLParser parser;
    const CQVXMLNode* root = HasItsEnd(xml) && parser.ParseData(xml) ? parser.FindNode("exportation") : nullptr;
    if (!root)
        return std::nullopt;

    // The length that FormatExportation may write is not read back, since TExportation has no
    // field for it.
    TExportation description{.guid = CQVGUID::Parse(root->GetAttribute("guid")),
                             .date = ParseUInt64(root->GetAttribute("date")),
                             .name = UnescapeExportName(root->GetAttribute("name")),
                             .begin = ParseUInt64(root->GetAttribute("begin")),
                             .end = ParseUInt64(root->GetAttribute("end")),
                             .streams = {}};
    for (const CQVXMLNode* stream : root->FindChildren("stream"))
    {
        const std::string type = stream->GetAttribute("type");
        // The count is tested before the push, so 128 streams are accepted and a 129th refuses the
        // description.
        if (description.streams.size() == TExportation::kMaxStreams || !IsPlainFolderName(type))
            return std::nullopt;
        description.streams.push_back({CQVGUID::Parse(stream->GetAttribute("guid")), type,
                                       UnescapeExportName(stream->GetNodeValue("name")),
                                       CQVGUID::Parse(stream->GetNodeValue("link"))});
    }
    return description;
}
