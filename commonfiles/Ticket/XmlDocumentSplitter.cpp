#include "Ticket/XmlDocumentSplitter.h"

#include <utility>

namespace
{

// White space, the bytes of a byte-order mark, and the NUL that some tills send behind a text.
constexpr std::string_view kFiller{" \t\r\n\xEF\xBB\xBF\0", 8};

std::string_view NameOf(std::string_view tagInside)
{
    return tagInside.substr(0, tagInside.find_first_of(" \t\r\n/>"));
}

bool IsOpenComment(std::string_view tag)
{
    return tag.starts_with("<!--") && !tag.ends_with("-->");
}

} // namespace

std::vector<std::string> XmlDocumentSplitter::Feed(std::string_view bytes)
{
    std::vector<std::string> documents;
    for (const char byte : bytes)
    {
        if (m_document.size() == kMaxDocumentSize)
        {
            TakeDocument();
            documents.emplace_back();
            m_inGarbage = true;
        }
        if (m_document.empty() && byte != '<')
        {
            SkipOutsideByte(byte, documents);
            continue;
        }
        m_inGarbage = false;
        m_document += byte;

        const bool inTag = m_tagStart != std::string::npos;
        const std::string_view tag = inTag ? std::string_view(m_document).substr(m_tagStart) : std::string_view();
        if (IsOpenComment(tag))
            continue;
        if (byte == '<')
            m_tagStart = m_document.size() - 1;
        if (byte != '>' || !inTag)
            continue;

        m_tagStart = std::string::npos;
        const Tag kind = ReadTag(tag);
        if (kind == Tag::EndsDocument)
            documents.push_back(TakeDocument());
        else if (kind == Tag::Declaration && tag.size() < m_document.size())
        {
            m_document.erase(0, m_document.size() - tag.size());
            m_rootName.clear();
            documents.emplace_back();
        }
    }
    return documents;
}

void XmlDocumentSplitter::SkipOutsideByte(char byte, std::vector<std::string>& documents)
{
    if (kFiller.find(byte) == std::string_view::npos && !std::exchange(m_inGarbage, true))
        documents.emplace_back();
}

XmlDocumentSplitter::Tag XmlDocumentSplitter::ReadTag(std::string_view tag)
{
    if (NameOf(tag) == "<?xml")
        return Tag::Declaration;
    if (tag.starts_with("<?") || tag.starts_with("<!"))
        return Tag::Other;
    // A closing tag with no root open ends what can only be a broken document.
    if (tag.starts_with("</"))
        return m_rootName.empty() || NameOf(tag.substr(2)) == m_rootName ? Tag::EndsDocument : Tag::Other;
    if (!m_rootName.empty())
        return Tag::Other;
    m_rootName = NameOf(tag.substr(1));
    return tag.ends_with("/>") ? Tag::EndsDocument : Tag::Other;
}

std::string XmlDocumentSplitter::TakeDocument()
{
    m_rootName.clear();
    m_tagStart = std::string::npos;
    return std::exchange(m_document, {});
}
