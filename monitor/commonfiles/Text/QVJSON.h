// A JSON document under construction, written with tabs and CR LF, one member a line. There is no reader.
// One thread builds, writes and drops a tree; a node owns its children.
#pragma once

#include <list>
#include <string>
#include <string_view>

namespace Monitor
{

// Valid inside a JSON string whatever the bytes: text that is not UTF-8 is taken as Latin-1.
std::string EscapeJSON(std::string_view text);

class CQVJSONNode
{
public:
    enum class Type
    {
        Null,
        String,
        Number,
        Boolean,
        Array,
        Object
    };

    // The elements of an array and the root have no key.
    explicit CQVJSONNode(Type type, std::string_view key = {}) : m_type(type), m_key(key) {}

    void SetName(std::string_view key) { m_key = key; }
    const std::string& GetName() const { return m_key; }
    void SetValue(std::string_view text) { m_text = text; }

    // The child stays valid as long as this node.
    CQVJSONNode& Add(Type type, std::string_view key = {}) { return m_children.emplace_back(type, key); }
    CQVJSONNode& AddObject(std::string_view key = {}) { return Add(Type::Object, key); }
    CQVJSONNode& AddArray(std::string_view key = {}) { return Add(Type::Array, key); }
    void AddString(std::string_view key, std::string_view text) { Add(Type::String, key).SetValue(text); }
    void AddNumber(std::string_view key, double number) { Add(Type::Number, key).m_number = number; }
    void AddBoolean(std::string_view key, bool value) { Add(Type::Boolean, key).m_boolean = value; }

    std::string Serialize(size_t depth = 0) const;

private:
    std::string SerializeValue(size_t depth) const;
    std::string SerializeChildren(size_t depth) const;

    Type m_type;
    std::string m_key;
    std::string m_text;
    double m_number = 0;
    bool m_boolean = false;
    std::list<CQVJSONNode> m_children;
};

using CQVJSON = CQVJSONNode; // the root of a document

} // namespace Monitor
