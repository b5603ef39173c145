#include "System/Config/QVConfigFile.h"

#include "System/Config/Setup.h"
#include "System/Encoding.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"
#include "platform/File.h"

namespace
{

using Node = CQVConfigFile::CQVNode;
using Type = CQVConfigFile::Type;

constexpr std::string_view kDefaultSignatureKey = "tovu-configuration-file-signature-key1";
constexpr std::array<std::string_view, 5> kTypeWords{"", "number", "guid", "buffer", "string"};

constexpr char kScrambleKeyPrefix = '#';
constexpr char kHighBaseLetter = 'a';
constexpr char kLowBaseLetter = 'k';

uint8_t ScrambleKeyByte(std::string_view name, size_t position)
{
    position %= name.size() + 1;
    return static_cast<uint8_t>(position == 0 ? kScrambleKeyPrefix : name[position - 1]);
}

std::string ScrambleValue(std::string_view name, std::string_view text)
{
    std::string letters;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const int byte = static_cast<uint8_t>(text[i]) ^ ScrambleKeyByte(name, i);
        letters += static_cast<char>(kHighBaseLetter + (byte >> 4));
        letters += static_cast<char>(kLowBaseLetter + (byte & 0x0F));
    }
    return letters;
}

std::string UnscrambleValue(std::string_view name, std::string_view letters)
{
    std::string text;
    for (size_t i = 0; i + 1 < letters.size(); i += 2)
    {
        const int byte = ((letters[i] - kHighBaseLetter) & 0x0F) << 4 | ((letters[i + 1] - kLowBaseLetter) & 0x0F);
        text += static_cast<char>(byte ^ ScrambleKeyByte(name, text.size()));
    }
    return text;
}

std::string EscapeName(std::string_view name)
{
    std::string escaped;
    for (const char c : name)
    {
        if (IsAsciiLetterOrDigit(c) || c == '-' || c == '_')
            escaped += c;
        else
            escaped += Format("_0x%x_", static_cast<unsigned char>(c));
    }
    return escaped;
}

std::string EscapeString(std::string_view text)
{
    std::string escaped = EscapeXmlText(text);
    std::erase_if(escaped, [](char c) { return c == '\r' || c == '\n'; });
    return escaped;
}

void Render(const Node& node, size_t depth, std::string& out)
{
    const std::string name = EscapeName(node.name);
    const auto& [type, text] = node.value;
    out.append(depth, '\t').append("<").append(name);
    if (type == Type::Node)
    {
        out += ">\r\n";
        for (const auto& child : node.children)
            Render(*child, depth + 1, out);
        out.append(depth, '\t');
    }
    else
    {
        out.append(" type=\"").append(kTypeWords[static_cast<size_t>(type)]).append("\">");
        out += type == Type::String ? EscapeString(text) : text;
    }
    out.append("</").append(name).append(">\r\n");
}

auto IsNamed(std::string_view name)
{
    return [name](const Node& node) { return name.empty() || node.name == name; };
}

std::optional<std::string> AsString(const Node* node, bool scrambled)
{
    if (!node)
        return std::nullopt;
    return scrambled ? UnscrambleValue(node->name, node->value.text) : node->value.text;
}

std::optional<CQVGUID> AsGUID(const Node* node)
{
    return node ? std::optional(CQVGUID::Parse(node->value.text)) : std::nullopt;
}

} // namespace

CQVConfigFile::CQVConfigFile() : m_root(std::make_shared<CQVNode>()), m_cursor(m_root.get())
{
    m_root->name = "configuration";
}

void CQVConfigFile::Clear()
{
    m_cursor = m_root.get();
    m_root->children.clear();
    Rewind();
}

bool CQVConfigFile::Save(std::string_view path) const
{
    std::string body;
    Render(*m_root, 1, body);
    const std::string signature = MD5Hex(body + GetSetupValue("Configuration", "SignatureKey", kDefaultSignatureKey));
    const std::string file = "<file version=\"1\">\r\n" + body + "\t<signature>" + signature + "</signature>\r\n</file>";

    if (platform::WriteFileAtomically(ToNative(path), TextToUtf8(file), platform::Privacy::OwnerOnly))
        return true;
    const int error = platform::LastError();
    QV_WARNING("storage", "create file '%.*s' failed : %d", QV_TEXT(path), error);
    return false;
}

CQVConfigFile::Guard CQVConfigFile::WriteNode(std::string_view name)
{
    return {m_cursor, [&] { return MoveCursor(m_cursor, &m_cursor->AddChild(name)); }};
}

CQVConfigFile::Guard CQVConfigFile::ReadNode(std::string_view name)
{
    return {m_cursor, [&] { return FindNode(name); }};
}

void CQVConfigFile::ForEachNode(std::string_view name, const std::function<void()>& visit)
{
    VisitChildren(m_cursor, IsNamed(name), std::cref(visit));
}

void CQVConfigFile::AddNode(std::string_view name)
{
    m_cursor = &m_cursor->AddChild(name);
}

bool CQVConfigFile::Up()
{
    return MoveCursor(m_cursor, m_cursor->parent);
}

bool CQVConfigFile::FindNode(std::string_view name)
{
    Rewind();
    return FindNextNode(name);
}

bool CQVConfigFile::FindNextNode(std::string_view name)
{
    return MoveCursor(m_cursor, FindNext(name));
}

void CQVConfigFile::AddNumber(std::string_view name, std::string_view text)
{
    m_cursor->AddChild(name, {Type::Number, std::string(text)});
}

void CQVConfigFile::AddInteger(std::string_view name, int64_t value)
{
    AddNumber(name, FormatInt64(value));
}

void CQVConfigFile::AddFloat(std::string_view name, float value)
{
    AddNumber(name, FormatFloat(value));
}

void CQVConfigFile::AddGUID(std::string_view name, const CQVGUID& guid)
{
    m_cursor->AddChild(name, {Type::GUID, guid.ToString()});
}

void CQVConfigFile::AddBuffer(std::string_view name, std::span<const uint8_t> bytes)
{
    m_cursor->AddChild(name, {Type::Buffer, Base64Encode(bytes)});
}

void CQVConfigFile::AddString(std::string_view name, std::string_view text, bool scrambled)
{
    m_cursor->AddChild(name, {Type::String, scrambled ? ScrambleValue(name, text) : std::string(text)});
}

bool CQVConfigFile::GetNumber(std::string_view name, std::string& text)
{
    Rewind();
    return AssignIfPresent(AsString(FindNext(name, Type::Number), kPlain), text);
}

std::optional<int64_t> CQVConfigFile::ReadWideInteger(std::string_view name)
{
    std::string text;
    return GetNumber(name, text) ? std::optional(ParseInt64(text)) : std::nullopt;
}

bool CQVConfigFile::GetFloat(std::string_view name, float& value)
{
    std::string text;
    if (!GetNumber(name, text))
        return false;
    value = ParseFloat(text);
    return true;
}

bool CQVConfigFile::GetGUID(std::string_view name, CQVGUID& guid)
{
    Rewind();
    return GetNextGUID(name, guid);
}

bool CQVConfigFile::GetBuffer(std::string_view name, CQVBuffer& buffer)
{
    Rewind();
    const CQVNode* node = FindNext(name, Type::Buffer);
    return node && AssignIfPresent(Base64Decode(node->value.text), buffer);
}

bool CQVConfigFile::GetString(std::string_view name, std::string& text, bool scrambled)
{
    Rewind();
    return GetNextString(name, text, scrambled);
}

bool CQVConfigFile::GetNextGUID(std::string_view name, CQVGUID& guid)
{
    return AssignIfPresent(AsGUID(FindNext(name, Type::GUID)), guid);
}

bool CQVConfigFile::GetNextString(std::string_view name, std::string& text, bool scrambled)
{
    return AssignIfPresent(AsString(FindNext(name, Type::String), scrambled), text);
}

std::string CQVConfigFile::GetStringOr(std::string_view name, std::string_view fallback, bool scrambled)
{
    std::string text(fallback);
    GetString(name, text, scrambled);
    return text;
}

CQVGUID CQVConfigFile::GetGUIDOr(std::string_view name, const CQVGUID& fallback)
{
    CQVGUID guid = fallback;
    GetGUID(name, guid);
    return guid;
}

std::vector<std::string> CQVConfigFile::GetStrings(std::string_view name, bool scrambled)
{
    Rewind();
    return CollectValues([&] { return AsString(FindNext(name, Type::String), scrambled); });
}

std::vector<int32_t> CQVConfigFile::GetInts(std::string_view name)
{
    Rewind();
    return CollectValues([&] {
        const CQVNode* node = FindNext(name, Type::Number);
        return node ? std::optional(ParseInt32(node->value.text)) : std::nullopt;
    });
}

std::vector<CQVGUID> CQVConfigFile::GetGUIDs(std::string_view name)
{
    Rewind();
    return CollectValues([&] { return AsGUID(FindNext(name, Type::GUID)); });
}

CQVConfigFile::CQVNode* CQVConfigFile::FindNext(std::string_view name)
{
    return m_cursor->FindNextChild(IsNamed(name));
}

const CQVConfigFile::CQVNode* CQVConfigFile::FindNext(std::string_view name, Type type)
{
    const CQVNode* node = FindNext(name);
    return node && node->value.type == type ? node : nullptr;
}
