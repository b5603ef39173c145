#include "monitor/commonfiles/Text/QVJSON.h"

#include "monitor/commonfiles/Text/QVText.h"

#include <cmath>

namespace Monitor
{
namespace
{

std::string NumberText(double number)
{
    if (!std::isfinite(number))
        return "0";
    const bool whole = number == std::trunc(number) && number >= -0x1p63 && number < 0x1p63;
    return whole ? Int64ToString(static_cast<int64_t>(number)) : FormatString("%g", number);
}

} // namespace

std::string EscapeJSON(std::string_view text)
{
    std::string result;
    for (const char c : EnsureUTF8(text))
    {
        if (c == '"' || c == '\\')
            result += {'\\', c};
        else if (static_cast<uint8_t>(c) < ' ')
            result += FormatString("\\u%04x", static_cast<unsigned>(c));
        else
            result += c;
    }
    return result;
}

std::string CQVJSONNode::Serialize(size_t depth) const
{
    std::string text(depth, '\t');
    if (!m_key.empty())
        text += '"' + EscapeJSON(m_key) + "\": ";
    return text + SerializeValue(depth);
}

std::string CQVJSONNode::SerializeValue(size_t depth) const
{
    switch (m_type)
    {
    case Type::Null: break;
    case Type::String: return '"' + EscapeJSON(m_text) + '"';
    case Type::Number: return NumberText(m_number);
    case Type::Boolean: return m_boolean ? "true" : "false";
    case Type::Array: return '[' + SerializeChildren(depth) + ']';
    case Type::Object: return '{' + SerializeChildren(depth) + '}';
    }
    return "null";
}

std::string CQVJSONNode::SerializeChildren(size_t depth) const
{
    std::string text = "\r\n";
    for (const CQVJSONNode& child : m_children)
        text.append(child.Serialize(depth + 1)).append(&child == &m_children.back() ? "\r\n" : ",\r\n");
    return text.append(depth, '\t');
}

} // namespace Monitor
