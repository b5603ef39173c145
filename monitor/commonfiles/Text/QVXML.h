// A small, lenient XML reader for the monitor's own files. It knows elements, double-quoted attributes, text and the leading
// declaration; it matches no end tag by name and rejects nothing that begins with '<'. One thread uses a tree.
#pragma once

#include <list>
#include <string>
#include <string_view>

namespace Monitor
{

std::string EscapeXML(std::string_view text);   // also removes CR and LF
std::string UnescapeXML(std::string_view text); // the five named entities only

class CQVXMLNode
{
public:
    struct TXMLAttribut // as written in the document
    {
        std::string name;
        std::string value;
    };

    explicit CQVXMLNode(CQVXMLNode* parent = nullptr, std::string_view name = {}) : m_parent(parent), m_name(EscapeXML(name)) {}
    CQVXMLNode(const CQVXMLNode&) = delete;
    CQVXMLNode& operator=(const CQVXMLNode&) = delete;

    // Makes this node the document's first element. False when the bytes do not begin with '<'.
    [[nodiscard]] bool Parse(std::string_view bytes);
    void Clear();

    void SetName(std::string_view name) { m_name = EscapeXML(name); }
    const std::string& GetName() const { return m_name; }
    std::string GetLocalName() const; // without the namespace prefix
    std::string GetValue() const { return UnescapeXML(m_value); }
    std::string GetAttribute(std::string_view name) const; // empty when there is none

    TXMLAttribut& AddAttribute() { return m_attributes.emplace_back(); }
    CQVXMLNode& Add() { return m_children.emplace_back(this); }

    // Searches go by local name.
    CQVXMLNode* FindNode(std::string_view name); // this node first, then depth first
    void ResetChildCursor() { m_cursor = m_children.begin(); }
    CQVXMLNode* FindNextChild(std::string_view name);

private:
    class Parser;

    CQVXMLNode* m_parent;
    std::string m_name;
    std::string m_value;
    std::list<TXMLAttribut> m_attributes;
    std::list<CQVXMLNode> m_children;
    std::list<CQVXMLNode>::iterator m_cursor = m_children.end();
};

using CQVXML = CQVXMLNode; // the root of a document

} // namespace Monitor
