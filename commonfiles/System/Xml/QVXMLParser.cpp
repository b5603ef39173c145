/*
 * Builds a tree of elements from text in one pass, one byte at a time with one byte of look-ahead,
 * and searches such trees by name. ParseData empties the document and feeds a Reader, which keeps
 * the chain of open elements and a state that decides where a plain byte goes: into a name, a
 * text, an attribute or nowhere. The searches give out pointers into the tree, and a later
 * ParseData frees what they point to, unless its input is empty. FindFirstChild and FindNextChild
 * share a position kept in the element itself.
 */
#include "System/Xml/QVXMLParser.h"

#include "System/Buffer/Bytes.h"
#include "System/Text/Text.h"

#include <algorithm>

namespace
{

// Tests an element before its children, so the first match in document order wins. The recursion
// goes as deep as the tree, which kMaxDepth bounds for a parsed one.
template <typename Predicate>
const CQVXMLNode* SearchDepthFirst(const CQVXMLNode& node, const Predicate& matches)
{
    if (matches(node.GetName()))
        return &node;
    for (const auto& child : node.GetChildren())
    {
        if (const CQVXMLNode* found = SearchDepthFirst(*child, matches))
            return found;
    }
    return nullptr;
}

std::string ValueOrEmpty(const CQVXMLNode* node)
{
    return node ? node->GetValue() : std::string();
}

} // namespace

std::string CQVXMLNode::GetAttribute(std::string_view name) const
{
    const auto found = std::ranges::find(m_attributes, name, &TXMLAttribut::name);
    return found != m_attributes.end() ? found->value : std::string();
}

// Restarts the element's one search position, so two searches that alternate on the same element
// disturb each other, whatever their texts; FindChildren and GetChildValue do not touch it.
const CQVXMLNode* CQVXMLNode::FindFirstChild(std::string_view text) const
{
    m_nextChild = 0;
    return FindNextChild(text);
}

const CQVXMLNode* CQVXMLNode::FindNextChild(std::string_view text) const
{
    while (m_nextChild < m_children.size())
    {
        // The position moves on before the name is tested, so that the next call begins after the
        // match.
        if (const auto& child = m_children[m_nextChild++]; Contains(child->m_name, text))
            return child.get();
    }
    return nullptr;
}

std::vector<const CQVXMLNode*> CQVXMLNode::FindChildren(std::string_view text) const
{
    std::vector<const CQVXMLNode*> found;
    for (const auto& child : m_children)
    {
        if (Contains(child->m_name, text))
            found.push_back(child.get());
    }
    return found;
}

const CQVXMLNode* CQVXMLNode::FindNode(std::string_view text) const
{
    return SearchDepthFirst(*this, [text](std::string_view name) { return Contains(name, text); });
}

const CQVXMLNode* CQVXMLNode::FindNodeExact(std::string_view name) const
{
    return SearchDepthFirst(*this, [name](std::string_view candidate) { return candidate == name; });
}

std::string CQVXMLNode::GetChildValue(std::string_view text) const
{
    const auto found = std::ranges::find_if(m_children, [text](const auto& child) { return Contains(child->m_name, text); });
    return found != m_children.end() ? (*found)->m_value : std::string();
}

std::string CQVXMLNode::GetNodeValue(std::string_view text) const
{
    return ValueOrEmpty(FindNode(text));
}

// Builds the tree from one byte and the one after it.
class CQVXMLParser::Reader
{
public:
    explicit Reader(CQVXMLNode& root) : m_open{&root} {}

    bool Take(char byte, char next)
    {
        if (byte == '\r' || byte == '\n')
            return true;
        if (byte == '<')
            return BeginTag(next);

        if (byte == '>')
            m_state = State::Text;
        else if (m_state == State::Text)
            Element().m_value += byte;
        else if (m_state == State::Quoted && byte != '"')
            m_attribute->value += byte;
        else
            return TakeInsideTag(byte, next);
        return true;
    }

private:
    enum class State
    {
        Outside, // also inside a closing tag
        Name,
        Text,
        Attribute,
        Quoted
    };

    CQVXMLNode& Element() { return *m_open.back(); }

    bool BeginTag(char next)
    {
        // A closing tag's name is dropped in the state Outside; the element is closed when Take
        // reaches the '/' itself.
        m_state = next == '/' ? State::Outside : State::Name;
        if (m_state == State::Outside)
            return true;
        // m_open counts the root too: with 1000 elements open its size is 1001, so the 1001st
        // nested element is refused.
        if (m_open.size() > kMaxDepth)
            return false;
        m_open.push_back(Element().m_children.emplace_back(std::make_unique<CQVXMLNode>(&Element())).get());
        return true;
    }

    bool CloseElement()
    {
        // The root stays open, so that Element has one to give at any time.
        if (m_open.size() == 1)
            return false;
        m_open.pop_back();
        return true;
    }

    void BeginAttribute()
    {
        m_attribute = &Element().m_attributes.emplace_back();
        m_state = State::Attribute;
    }

    bool TakeInsideTag(char byte, char next)
    {
        switch (byte)
        {
        case '/': return CloseElement();
        // The '?' that opens a declaration has no '>' after it and closes nothing; the one at its
        // end closes the element.
        case '?': return next != '>' || CloseElement();
        case '!':
        case '=': break;
        case ' ':
            // A space right before '/' begins no attribute, which would stay without a name.
            if (next != '/')
                BeginAttribute();
            break;
        case '"':
            if (m_state == State::Attribute || m_state == State::Quoted)
                m_state = m_state == State::Quoted ? State::Attribute : State::Quoted;
            break;
        default:
            if (m_state == State::Name)
                Element().m_name += byte;
            else if (m_state == State::Attribute)
                m_attribute->name += byte;
        }
        return true;
    }

    std::vector<CQVXMLNode*> m_open;     // the root first
    TXMLAttribut* m_attribute = nullptr; // set in the states Attribute and Quoted
    State m_state = State::Outside;
};

CQVXMLParser::CQVXMLParser() : CQVXMLNode(nullptr)
{
    m_name = "root";
}

bool CQVXMLParser::ParseData(std::string_view text)
{
    if (text.empty())
        return false;
    m_children.clear();
    m_attributes.clear();
    m_value.clear();
    m_nextChild = 0;
    if (!text.starts_with('<'))
        return false;

    Reader reader(*this);
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (!reader.Take(text[i], i + 1 < text.size() ? text[i + 1] : '\0'))
            return false;
    }
    return true;
}

bool CQVXMLParser::Parse(std::span<const uint8_t> bytes)
{
    return ParseData(AsText(bytes));
}

bool CQVXMLParser::ParseFromFirstTag(std::string_view text)
{
    const size_t firstTag = text.find('<');
    // Text that has no '<' but is not empty is handed on whole, so that ParseData empties the old
    // tree and fails.
    return ParseData(firstTag == std::string_view::npos ? text : text.substr(firstTag));
}
