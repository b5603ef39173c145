/*
 * Turns the XML document of a till into a TTicket with its text in Windows-1252, and holds the
 * tables of events that each XML protocol knows. TillDocumentReader::Read converts the character
 * set, escapes the CDATA sections, parses the result and gives the tree to the protocol's own
 * function. The parser leaves entities alone, so a value is decoded as it is taken out of the
 * tree. The same tables serve to find a document's event type and, through GetXmlTillFormats, to
 * make the inputs that are pulsed by it. ReadMagic also needs the id that the document before it
 * left.
 */
#include "Ticket/TillFormats.h"

#include "System/App/QVDico.h"
#include "System/Encoding.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "System/Xml/QVXMLParser.h"

#include <algorithm>
#include <charconv>

namespace
{

constexpr const char* kNewLine = "\r\n";
constexpr int32_t kOtherEvent = 5;

// The texts are compared byte for byte, case included. The type joins a ticket to its input, so
// two entries of one table with the same type would be pulsed together.
constexpr TTillEvent kStratorEvents[] = {
    {1, "TRANSACTION"}, {2, "PRICE_CHANGE"}, {3, "PERMANENT_PRICE_CHANGE"}, {4, "STOCK_CHANGE"}, {kOtherEvent, "OTHER_EVENT"}};

constexpr TTillEvent kTacticashEvents[] = {{1, "transaction"},
                                           {2, "price_change"},
                                           {3, "permanent_price_change"},
                                           {6, "return"},
                                           {7, "quantity_change"},
                                           {8, "remove_line"},
                                           {9, "price_discount"},
                                           {10, "open_cash"},
                                           {11, "remove_ticket"},
                                           {12, "manual_change"},
                                           {13, "dispense_error"},
                                           {14, "cancel_change"},
                                           {15, "differentiel"},
                                           {16, "collect"},
                                           {17, "open_door"},
                                           {18, "replenishment_ok"},
                                           {19, "replenishment_cancel"},
                                           {20, "cash_out"},
                                           {21, "cash_change"}};

// Takes the entries up to open_cash; one inserted among them would push that last one out of
// Magic's events.
constexpr std::span<const TTillEvent> kMagicEvents = std::span(kTacticashEvents).first(8);

// The texts are in lower case because ReadPharmagest lowers the event before it looks it up. The
// entry with the empty text gives kOtherEvent an input, which an event found nowhere in the table
// pulses as well.
constexpr TTillEvent kPharmagestEvents[] = {
    {22, "vente"},    {26, "libre"}, {23, "abandon_facturation"}, {24, "stupefiants"}, {25, "retour_encaissement"},
    {kOtherEvent, ""}};

// The two names are the sections that Exchange stores the inputs under, so a renamed one no longer
// finds what was saved. Raw text has no entry, and FindFormat answers null for it.
constexpr TTillFormat kFormats[] = {{TillProtocol::Strator, "I/O_STRATOR", "io-strator", kStratorEvents},
                                    {TillProtocol::Magic, "I/O_MAGIC", "io-magic", kMagicEvents},
                                    {TillProtocol::Tacticash, "I/O_TACTICASH", "io-tacticash", kTacticashEvents},
                                    {TillProtocol::Pharmagest, "I/O_PHARMAGEST", "io-pharmagest", kPharmagestEvents}};

std::optional<int32_t> FindEventType(std::span<const TTillEvent> events, std::string_view text)
{
    const auto found = std::ranges::find(events, text, &TTillEvent::text);
    return found == events.end() ? std::nullopt : std::optional(found->type);
}

// The encoding that the XML declaration names, lower-cased; empty without one.
std::string GetDeclaredEncoding(std::string_view document)
{
    if (!document.starts_with("<?xml"))
        return {};
    const std::string_view declaration = document.substr(0, document.find("?>"));
    size_t at = declaration.find("encoding");
    at = at == std::string_view::npos ? at : declaration.find_first_of("\"'", at);
    if (at == std::string_view::npos)
        return {};
    // The value ends at the same kind of quote that opened it: encoding='ISO-8859-1' gives
    // "iso-8859-1". Without a closing quote it runs to the end of the declaration.
    const size_t end = declaration.find(declaration[at], at + 1);
    return MakeLowerLatin1(declaration.substr(at + 1, end == std::string_view::npos ? end : end - at - 1));
}

// ISO-8859-15 differs from ISO-8859-1 in eight places, all of which Windows-1252 has.
char Latin9ToWindows1252(char byte)
{
    constexpr std::pair<char, char> kDifferences[] = {{'\xA4', '\x80'}, {'\xA6', '\x8A'}, {'\xA8', '\x9A'}, {'\xB4', '\x8E'},
                                                      {'\xB8', '\x9E'}, {'\xBC', '\x8C'}, {'\xBD', '\x9C'}, {'\xBE', '\x9F'}};
    const auto found = std::ranges::find(kDifferences, byte, &std::pair<char, char>::first);
    return found == std::end(kDifferences) ? byte : found->second;
}

// The server's text is Windows-1252; a document is in what its declaration says, and UTF-8 without one, as XML has it. A name
// that is not known is read as UTF-8 too, which its ASCII part is at least.
std::string DecodeDocument(std::string_view document)
{
    const std::string encoding = GetDeclaredEncoding(document);
    const auto mapBytes = [&](auto map) {
        std::string text(document);
        std::ranges::transform(text, text.begin(), map);
        return text;
    };
    const auto isOneOf = [&](std::initializer_list<std::string_view> names) { return std::ranges::count(names, encoding) > 0; };
    if (isOneOf({"windows-1252", "cp1252", "x-cp1252"}))
        return std::string(document);
    // The subtraction is unsigned, so one comparison picks 0x80 to 0x9F, control codes in
    // ISO-8859-1 but mostly printable in Windows-1252: 0x85 gives 5 and becomes '?', 0xE9 gives
    // 0x69 and stays, and 0x41 wraps round to a large number and stays.
    if (isOneOf({"iso-8859-1", "iso8859-1", "iso_8859-1", "latin1", "latin-1", "l1"}))
        return mapBytes([](char byte) { return static_cast<uint8_t>(byte) - 0x80U < 0x20U ? '?' : byte; });
    if (isOneOf({"iso-8859-15", "iso8859-15", "iso_8859-15", "latin-9", "latin9"}))
        return mapBytes([](char byte) { return static_cast<uint8_t>(byte) - 0x80U < 0x20U ? '?' : Latin9ToWindows1252(byte); });
    if (isOneOf({"us-ascii", "ascii"}))
        return mapBytes([](char byte) { return static_cast<uint8_t>(byte) >= 0x80 ? '?' : byte; });
    return Utf8ToWindows1252(document);
}

// The reader decodes no entity and knows no CDATA section, so a section's text is escaped for it and every value decoded.
std::string EscapeCData(std::string_view document)
{
    constexpr std::string_view kOpen = "<![CDATA[";
    constexpr std::string_view kClose = "]]>";
    std::string escaped;
    for (size_t at = 0;;)
    {
        const size_t open = document.find(kOpen, at);
        if (open == std::string_view::npos)
            return escaped.append(document.substr(at));
        escaped.append(document.substr(at, open - at));
        const size_t start = open + kOpen.size();
        // A section that is not closed makes find answer npos, which min turns into the document's
        // end, so that the rest counts as the section's text.
        const size_t close = std::min(document.find(kClose, start), document.size());
        escaped += EscapeXmlText(document.substr(start, close - start));
        at = std::min(close + kClose.size(), document.size());
    }
}

// "&#233;" or "&#xE9;" at the start of `text`: appends the character and answers how many bytes it took, 0 for none.
size_t ReadCharacterReference(std::string_view text, std::string& decoded)
{
    const bool isHex = text.starts_with("&#x") || text.starts_with("&#X");
    if (!text.starts_with("&#"))
        return 0;
    const size_t digits = isHex ? 3 : 2;
    const size_t end = text.find(';', digits);
    uint32_t code = 0;
    const char* last = text.data() + end;
    // The digits must run right up to the ';', or the text is left as it stands: "&#12a;" and
    // "&#;" both give 0. In "&#xE9;" the digits start at 3 and the ';' is at 5, so the code is
    // 0xE9 and 6 bytes are taken.
    if (end == std::string_view::npos || end == digits ||
        std::from_chars(text.data() + digits, last, code, isHex ? 16 : 10).ptr != last)
        return 0;
    decoded += CodePointToWindows1252(code).value_or('?');
    return end + 1;
}

std::string DecodeEntities(std::string_view text)
{
    constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}, {"&amp;", '&'}};
    std::string decoded;
    for (size_t at = 0; at < text.size();)
    {
        const auto entity = std::ranges::find_if(kEntities, [&](const auto& e) { return text.substr(at).starts_with(e.first); });
        // ReadCharacterReference has already appended its character, so only the position moves.
        // What was decoded is not read again: "&amp;lt;" becomes "&lt;" and not '<'.
        if (const size_t size = ReadCharacterReference(text.substr(at), decoded); size > 0)
            at += size;
        else if (text[at] == '&' && entity != std::end(kEntities))
        {
            decoded += entity->second;
            at += entity->first.size();
        }
        else
            decoded += text[at++];
    }
    return decoded;
}

std::string ValueOf(const CQVXMLNode& node)
{
    return DecodeEntities(node.GetValue());
}

// The name must match whole, since a search for a part such as "Id" could stop at another element
// whose name contains it. An absent field and an empty one look the same to the caller.
std::string GetField(const CQVXMLNode& root, std::string_view name)
{
    const CQVXMLNode* field = root.FindNodeExact(name);
    return field ? ValueOf(*field) : std::string();
}

std::string GetLines(const CQVXMLNode& document)
{
    std::string lines;
    // Only the lines directly inside the first element whose name contains "Ticket" count; without
    // such an element the result is empty.
    if (const CQVXMLNode* ticket = document.FindNode("Ticket"))
    {
        for (const CQVXMLNode* line : ticket->FindChildren("Line"))
            lines += ValueOf(*line) + kNewLine;
    }
    return lines;
}

TTicket ReadStrator(const CQVXMLNode& document)
{
    TTicket ticket;
    // An element that is absent leaves out its whole line, label included.
    const auto addHeading = [&](const std::string& label, std::string_view element) {
        if (const CQVXMLNode* node = document.FindNode(element))
            ticket.text += label + ValueOf(*node) + kNewLine;
    };
    addHeading({}, "EventLabel");
    addHeading(Translate("Date : "), "DateTime");
    addHeading(Translate("Vendeur : "), "PosUser");
    addHeading(Translate("Pos : "), "PosNumber");
    ticket.text += kNewLine + GetLines(document);

    if (const CQVXMLNode* event = document.FindNode("PosEvent"))
        ticket.eventType = FindEventType(kStratorEvents, DecodeEntities(event->GetAttribute("EventType")));
    return ticket;
}

// Unlike ReadStrator, it gives no ticket when its root element is absent. An event sent as "VENTE"
// is lowered to "vente" and gets type 22; one that is unknown or absent gets type 5. A missing
// field leaves its label with nothing after it.
std::optional<TTicket> ReadPharmagest(const CQVXMLNode& document)
{
    const CQVXMLNode* root = document.FindNode("Pharmagest");
    if (!root)
        return std::nullopt;
    const std::string dateTime = GetField(*root, "DateTime");
    const std::string cashier = GetField(*root, "Operator");
    const std::string event = MakeLowerLatin1(GetField(*root, "Event"));
    return TTicket{.text = Translate("Date: ") + dateTime + kNewLine + Translate("Opérateur: ") + cashier + kNewLine +
                           Translate("Type: ") + event + kNewLine + kNewLine + GetLines(document),
                   .eventType = FindEventType(kPharmagestEvents, event).value_or(kOtherEvent),
                   .details =
                       Format(" (datetime='%s', operator='%s', event='%s')", dateTime.c_str(), cashier.c_str(), event.c_str())};
}

} // namespace

std::span<const TTillFormat> GetXmlTillFormats()
{
    return kFormats;
}

std::optional<TTicket> TillDocumentReader::Read(TillProtocol protocol, std::string_view document)
{
    CQVXMLParser parsed;
    // The sections are escaped before the parse, because the parser would take a '<' inside one
    // for a tag. ParseData also fails on a text that does not begin with '<'.
    if (!parsed.ParseData(EscapeCData(DecodeDocument(document))))
        return std::nullopt;
    switch (protocol)
    {
    case TillProtocol::Strator: return ReadStrator(parsed);
    case TillProtocol::Magic: return ReadMagic(parsed, "Magic", kMagicEvents);
    case TillProtocol::Tacticash: return ReadMagic(parsed, "Tactic4$h", kTacticashEvents);
    case TillProtocol::Pharmagest: return ReadPharmagest(parsed);
    default: return std::nullopt;
    }
}

std::optional<TTicket> TillDocumentReader::ReadMagic(const CQVXMLNode& document, std::string_view rootName,
                                                     std::span<const TTillEvent> events)
{
    const CQVXMLNode* root = document.FindNode(rootName);
    if (!root)
        return std::nullopt;
    const std::string id = GetField(*root, "Id");
    const std::string type = GetField(*root, "Type");
    const std::string event = GetField(*root, "Event");
    // After a document with id 7, another with id 7 is not new unless its type is "complete" or
    // "begin", so Publish neither pulses the main input nor marks a key frame for it. After a
    // document without an id, the next one is new.
    const bool isNew = m_previousId.empty() || id != m_previousId || type == "complete" || type == "begin";
    m_previousId = id;
    return TTicket{GetLines(document), isNew, FindEventType(events, event),
                   Format(" (id='%s', type='%s', event='%s')", id.c_str(), type.c_str(), event.c_str())};
}

// The number runs against the flag: 0 answers that the ticket was taken, 1 that it was not.
std::string MakePharmagestAnswer(bool taken)
{
    return Format("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                  "<Pharmagest version=\"1.0\">\r\n"
                  " <Result>%d</Result>\r\n"
                  "</Pharmagest>",
                  taken ? 0 : 1);
}
