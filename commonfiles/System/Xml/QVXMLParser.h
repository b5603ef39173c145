// The forgiving XML reader for what devices answer. One thread uses a tree at a time.
//
// Drivers count on its ways: no entity or character set is decoded, CR and LF are dropped, a closing tag's name is not looked at,
// only double quotes delimit a value, "<?xml ...?>" is an element named "xml", and what follows a comment nests inside it.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CQVXMLNode
{
public:
    struct TXMLAttribut
    {
        std::string name;
        std::string value;
    };

    CQVXMLNode(const CQVXMLNode&) = delete;
    CQVXMLNode& operator=(const CQVXMLNode&) = delete;
    explicit CQVXMLNode(const CQVXMLNode* parent) : m_parent(parent) {}

    const std::string& GetName() const { return m_name; }   // with its namespace prefix
    const std::string& GetValue() const { return m_value; } // the text met directly inside it
    const CQVXMLNode* GetParent() const { return m_parent; }
    const std::vector<std::unique_ptr<CQVXMLNode>>& GetChildren() const { return m_children; }
    const std::vector<TXMLAttribut>& GetAttributes() const { return m_attributes; }
    std::string GetAttribute(std::string_view name) const; // empty when absent

    // Among the children, those whose name contains `text`, so that a prefix does not matter. Null when there is none (more).
    const CQVXMLNode* FindFirstChild(std::string_view text) const;
    const CQVXMLNode* FindNextChild(std::string_view text) const;
    std::vector<const CQVXMLNode*> FindChildren(std::string_view text) const;

    // Depth first, beginning with this element.
    const CQVXMLNode* FindNode(std::string_view text) const; // the name contains the text
    const CQVXMLNode* FindNodeExact(std::string_view name) const;

    // The value of what FindFirstChild or FindNode finds; empty when they find nothing.
    std::string GetChildValue(std::string_view text) const;
    std::string GetNodeValue(std::string_view text) const;

private:
    friend class CQVXMLParser;

    const CQVXMLNode* m_parent;
    std::string m_name;
    std::string m_value;
    std::vector<TXMLAttribut> m_attributes;
    std::vector<std::unique_ptr<CQVXMLNode>> m_children;
    mutable size_t m_nextChild = 0;
};

// The document: an element named "root" whose children are the top-level elements.
class CQVXMLParser : public CQVXMLNode
{
public:
    static constexpr size_t kMaxDepth = 1000;

    CQVXMLParser();

    // False when the input is empty (the previous tree stays), does not begin with '<', closes more than it opened or nests
    // beyond kMaxDepth; what was read until then stays. Elements left open are no failure.
    bool ParseData(std::string_view text);
    bool Parse(std::span<const uint8_t> bytes);
    bool ParseFromFirstTag(std::string_view text); // passes over white space or a byte-order mark

private:
    class Reader;
};
