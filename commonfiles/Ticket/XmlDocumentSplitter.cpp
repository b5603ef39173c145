/*
 * Cuts a byte stream into XML documents without parsing them. Feed passes each byte of a document
 * first to Keep, which stores it, then to Advance, a state machine that follows markup just
 * closely enough to count open elements; the document is complete when that depth is back at zero.
 * The state is in members, so a document may be spread over several calls. One that outgrows
 * kMaxDocumentSize is still followed to its end, but its text is no longer kept.
 */
#include "Ticket/XmlDocumentSplitter.h"

#include <utility>

namespace
{

// White space, the bytes of a byte-order mark, and the NUL that some tills send behind a text.
constexpr std::string_view kFiller{" \t\r\n\xEF\xBB\xBF\0", 8};

// Of markup that begins after a document has grown too long, only this much is kept: enough for the declaration of the next.
constexpr size_t kMaxKeptMarkup = 256;
// A longer name is cut, which still tells "xml" from any other.
constexpr size_t kMaxNameSize = 256;

bool IsSpace(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n';
}

// Whether `tail`, which receives `byte`, now ends with `end`; it keeps no more than `end` needs.
bool EndsWith(std::string& tail, char byte, std::string_view end)
{
    tail += byte;
    // The window slides rather than restarts, so "--->" ends a comment too: the tail is "---",
    // then "-->".
    if (tail.size() > end.size())
        tail.erase(0, tail.size() - end.size());
    return tail == end;
}

} // namespace

std::vector<XmlDocumentSplitter::TPiece> XmlDocumentSplitter::Feed(std::string_view bytes)
{
    std::vector<TPiece> pieces;
    for (const char byte : bytes)
    {
        if (m_size == 0 && byte != '<')
        {
            TakeOutside(byte, pieces);
            continue;
        }
        m_inGarbage = false;
        Keep(byte);
        Advance(byte, pieces);
    }
    return pieces;
}

std::optional<XmlDocumentSplitter::TPiece> XmlDocumentSplitter::Finish()
{
    m_inGarbage = false;
    if (m_size == 0)
        return std::nullopt;
    const TPiece piece{m_tooLong ? Kind::TooLong : Kind::Unfinished, {}, m_size};
    Reset();
    return piece;
}

void XmlDocumentSplitter::TakeOutside(char byte, std::vector<TPiece>& pieces)
{
    // One piece for a run of foreign bytes: "ab<a/>c" gives Garbage, Document, Garbage.
    if (kFiller.find(byte) == std::string_view::npos && !std::exchange(m_inGarbage, true))
        pieces.push_back({Kind::Garbage});
}

void XmlDocumentSplitter::Keep(char byte)
{
    // Counts the dropped bytes too, so that a refused document is reported with its full size.
    ++m_size;
    if (m_tooLong)
    {
        if (m_markup != Markup::None && m_document.size() < kMaxKeptMarkup)
            m_document += byte;
        return;
    }
    m_document += byte;
    if (m_document.size() <= kMaxDocumentSize)
        return;
    m_tooLong = true;
    // The markup under way may be the declaration of the next document, so its beginning survives
    // and now starts at 0.
    m_document = m_markup == Markup::None ? std::string() : m_document.substr(m_markupStart, kMaxKeptMarkup);
    m_markupStart = 0;
}

void XmlDocumentSplitter::Advance(char byte, std::vector<TPiece>& pieces)
{
    switch (m_markup)
    {
    case Markup::None:
        if (byte == '<')
            BeginMarkup();
        return;
    case Markup::Opening:
        m_name.clear();
        m_nameDone = false;
        m_quote = 0;
        m_tail.clear();
        m_previous = byte;
        if (byte == '/')
            m_markup = Markup::EndTag;
        else if (byte == '!')
            m_markup = Markup::Bang;
        else if (byte == '?')
            m_markup = Markup::Instruction;
        else if (byte == '<')
            BeginMarkup();
        else if (IsSpace(byte) || byte == '>')
            m_markup = Markup::None; // a bare '<' in the text, which is broken but no tag
        else
        {
            m_markup = Markup::StartTag;
            m_name = byte;
        }
        return;
    case Markup::StartTag:
    case Markup::EndTag: AdvanceInTag(byte, pieces); return;
    case Markup::Bang: AdvanceAfterBang(byte); return;
    case Markup::Comment:
        // The tail starts empty after "<!--", so the dashes of the opening do not count: "<!-->"
        // leaves the comment open.
        if (EndsWith(m_tail, byte, "-->"))
            m_markup = Markup::None;
        return;
    case Markup::CData:
        if (EndsWith(m_tail, byte, "]]>"))
            m_markup = Markup::None;
        return;
    case Markup::Declaration:
        // A '>' in quotes or brackets does not end the declaration: <!DOCTYPE a [<!ENTITY b ">">]>
        // ends at its last byte only.
        if (m_quote != 0)
            m_quote = byte == m_quote ? 0 : m_quote;
        else if (byte == '"' || byte == '\'')
            m_quote = byte;
        else if (byte == '[')
            ++m_brackets;
        else if (byte == ']' && m_brackets > 0)
            --m_brackets;
        else if (byte == '>' && m_brackets == 0)
            m_markup = Markup::None;
        return;
    case Markup::Instruction:
        if (!m_nameDone && (IsSpace(byte) || byte == '?'))
            m_nameDone = true;
        else if (!m_nameDone && m_name.size() < kMaxNameSize)
            m_name += byte;
        if (EndsWith(m_tail, byte, "?>"))
            EndInstruction(pieces);
        return;
    }
}

void XmlDocumentSplitter::BeginMarkup()
{
    m_markup = Markup::Opening;
    // Keep drops a '<' that comes in plain text once the document is too long, so it is put back
    // here.
    if (m_tooLong)
        m_document = "<";
    m_markupStart = m_document.size() - 1;
}

void XmlDocumentSplitter::AdvanceInTag(char byte, std::vector<TPiece>& pieces)
{
    if (m_quote != 0)
    {
        if (byte == m_quote)
            m_quote = 0;
        return;
    }
    if (byte == '"' || byte == '\'')
        m_quote = byte;
    else if (byte == '>')
        return EndTag(pieces);
    else if (byte == '<')
    {
        // A tag that never closed: what follows is read afresh.
        BeginMarkup();
        return;
    }
    if (!m_nameDone && (IsSpace(byte) || byte == '/' || byte == '"' || byte == '\''))
        m_nameDone = true;
    else if (!m_nameDone && m_name.size() < kMaxNameSize)
        m_name += byte;
    m_previous = byte;
}

void XmlDocumentSplitter::AdvanceAfterBang(char byte)
{
    constexpr std::string_view kComment = "--";
    constexpr std::string_view kCData = "[CDATA[";
    // "-" or "[CD" may still become a comment or CDATA, so the state stays Bang until the name
    // matches or no longer can.
    m_name += byte;
    if (m_name == kComment)
        m_markup = Markup::Comment;
    else if (m_name == kCData)
        m_markup = Markup::CData;
    else if (!kComment.starts_with(m_name) && !kCData.starts_with(m_name))
    {
        m_markup = Markup::Declaration;
        m_brackets = 0;
        m_quote = 0;
        if (byte == '>')
            m_markup = Markup::None;
    }
}

// Only the depth counts, names are not compared: <a><b/></a> goes to 1, stays there at <b/>, and
// completes at 0.
void XmlDocumentSplitter::EndTag(std::vector<TPiece>& pieces)
{
    const bool closes = m_markup == Markup::EndTag;
    // AdvanceInTag does not record quoted bytes in m_previous, so <a b="/"> opens an element and
    // is not taken for an empty one.
    const bool isEmpty = m_markup == Markup::StartTag && m_previous == '/';
    m_markup = Markup::None;
    if (closes)
    {
        // A closing tag with nothing open ends what can only be a broken document.
        if (m_depth > 0)
            --m_depth;
        if (m_depth == 0)
            Complete(pieces);
    }
    else if (!isEmpty)
        ++m_depth;
    else if (m_depth == 0)
        Complete(pieces);
}

void XmlDocumentSplitter::EndInstruction(std::vector<TPiece>& pieces)
{
    m_markup = Markup::None;
    // A declaration at 0 opens its own document. In one that is too long, 0 is merely where the
    // kept markup starts, hence the second test.
    if (m_name != "xml" || (m_markupStart == 0 && !m_tooLong))
        return;
    // The declaration of the next document: what came before it was cut short.
    const size_t declarationSize = m_document.size() - m_markupStart;
    // With <a><?xml version="1.0"?> m_size is 24 and the declaration 21, so the piece cut short
    // has 3 bytes.
    std::string declaration = m_document.substr(m_markupStart);
    if (m_tooLong)
        pieces.push_back({Kind::TooLong, {}, m_size - declarationSize});
    else
        pieces.push_back({Kind::CutShort, m_document.substr(0, m_markupStart), m_size - declarationSize});
    Reset();
    m_document = std::move(declaration);
    // Set after Reset, which clears it: a size above zero tells Feed that the next document has
    // begun.
    m_size = declarationSize;
}

void XmlDocumentSplitter::Complete(std::vector<TPiece>& pieces)
{
    if (m_tooLong)
        pieces.push_back({Kind::TooLong, {}, m_size});
    else
        pieces.push_back({Kind::Document, std::move(m_document), m_size});
    Reset();
}

// m_name, m_tail and m_brackets are left alone, as they are set afresh when markup that uses them
// begins.
void XmlDocumentSplitter::Reset()
{
    m_document.clear();
    m_size = 0;
    m_tooLong = false;
    m_markupStart = 0;
    m_markup = Markup::None;
    m_quote = 0;
    m_depth = 0;
}
