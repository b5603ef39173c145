#include "monitor/commonfiles/Text/QVXML.h"

#include "monitor/commonfiles/Text/QVText.h"

#include <array>

namespace Monitor
{
namespace
{

struct TEntity
{
    std::string_view character;
    std::string_view text;
};

// The ampersand comes first when escaping and last when reading, so that no text is converted twice.
constexpr std::array<TEntity, 5> kEntities{{{"&", "&amp;"}, {"<", "&lt;"}, {">", "&gt;"}, {"\"", "&quot;"}, {"'", "&apos;"}}};

} // namespace

std::string EscapeXML(std::string_view text)
{
    std::string result(text);
    for (const TEntity& entity : kEntities)
        result = ReplaceAll(result, entity.character, entity.text);
    std::erase_if(result, [](char c) { return c == '\r' || c == '\n'; });
    return result;
}

std::string UnescapeXML(std::string_view text)
{
    std::string result(text);
    for (auto entity = kEntities.rbegin(); entity != kEntities.rend(); ++entity)
        result = ReplaceAll(result, entity->text, entity->character);
    return result;
}

class CQVXMLNode::Parser
{
public:
    explicit Parser(CQVXMLNode& root) : m_root(root) {}

    void Run(std::string_view bytes)
    {
        for (size_t i = 0; i < bytes.size() && !m_rootClosed; ++i)
            Take(bytes[i], i + 1 < bytes.size() ? bytes[i + 1] : '\0');
    }

private:
    enum class State
    {
        BetweenTags,
        ElementName,
        Content,
        AttributeName,
        AttributeValue
    };

    void Take(char c, char next)
    {
        if (c == '\r' || c == '\n' || (c == '\t' && m_state == State::Content))
            return;
        if (c == '<')
            OpenTag(next);
        else if (c == '>')
            m_state = State::Content;
        else if (c == '"' && m_state == State::AttributeValue)
            m_state = State::AttributeName;
        else if (m_state == State::Content || m_state == State::AttributeValue)
            Append(c);
        else
            TakeInsideTag(c, next);
    }

    void TakeInsideTag(char c, char next)
    {
        switch (c)
        {
        case '/': CloseElement(); break;
        case ' ':
            if (next != '/')
                OpenAttribute();
            break;
        case '"':
            if (m_state == State::AttributeName)
                m_state = State::AttributeValue;
            break;
        case '?':
            if (next == '>')
                CloseDeclaration();
            break;
        case '!':
        case '=': break;
        default: Append(c);
        }
    }

    void OpenTag(char next)
    {
        m_state = next == '/' ? State::BetweenTags : State::ElementName;
        if (m_state == State::ElementName)
            m_element = m_element ? &m_element->Add() : &m_root;
    }

    void OpenAttribute()
    {
        if (!m_element)
            return;
        m_attribute = &m_element->AddAttribute();
        m_state = State::AttributeName;
    }

    void CloseElement()
    {
        m_rootClosed = m_element == &m_root;
        if (m_element && !m_rootClosed)
            m_element = m_element->m_parent;
    }

    void CloseDeclaration()
    {
        if (m_element != &m_root)
            return CloseElement();
        m_root.Clear();
        m_element = nullptr;
        m_attribute = nullptr;
    }

    void Append(char c)
    {
        if (m_element && m_state == State::ElementName)
            m_element->m_name += c;
        else if (m_element && m_state == State::Content)
            m_element->m_value += c;
        else if (m_attribute && m_state == State::AttributeName)
            m_attribute->name += c;
        else if (m_attribute && m_state == State::AttributeValue)
            m_attribute->value += c;
    }

    CQVXMLNode& m_root;
    CQVXMLNode* m_element = nullptr;
    TXMLAttribut* m_attribute = nullptr;
    State m_state = State::BetweenTags;
    bool m_rootClosed = false;
};

bool CQVXMLNode::Parse(std::string_view bytes)
{
    Clear();
    if (!bytes.starts_with('<'))
        return false;
    Parser(*this).Run(bytes);
    return true;
}

void CQVXMLNode::Clear()
{
    m_name.clear();
    m_value.clear();
    m_attributes.clear();
    m_children.clear();
    ResetChildCursor();
}

std::string CQVXMLNode::GetLocalName() const
{
    const size_t colon = m_name.find(':');
    return UnescapeXML(colon == m_name.npos ? m_name : m_name.substr(colon + 1));
}

std::string CQVXMLNode::GetAttribute(std::string_view name) const
{
    const std::string stored = EscapeXML(name);
    for (const TXMLAttribut& attribute : m_attributes)
        if (attribute.name == stored)
            return UnescapeXML(attribute.value);
    return {};
}

CQVXMLNode* CQVXMLNode::FindNode(std::string_view name)
{
    if (GetLocalName() == name)
        return this;
    for (CQVXMLNode& child : m_children)
        if (CQVXMLNode* found = child.FindNode(name))
            return found;
    return nullptr;
}

CQVXMLNode* CQVXMLNode::FindNextChild(std::string_view name)
{
    while (m_cursor != m_children.end())
        if (CQVXMLNode& child = *m_cursor++; child.GetLocalName() == name)
            return &child;
    return nullptr;
}

} // namespace Monitor
