// The settings as signed XML (docs/formats/config-xml.md): a tree of typed elements behind a cursor that mirrors CQVTVX's. It is
// only ever written to a file, never read from one. No locks: one thread uses it at a time.
#pragma once

#include "System/Config/ConfigCursor.h"
#include "System/QVObject.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>

class CQVBuffer;

class CQVConfigFile : public CQVObject
{
public:
    enum class Type
    {
        Node,
        Number,
        GUID,
        Buffer,
        String
    };
    struct TValue
    {
        Type type = Type::Node;
        std::string text;
    };
    using CQVNode = TConfigNode<TValue>;
    using Guard = CQVCursorGuard<CQVNode>;

    CQVConfigFile();
    CQVConfigFile(const CQVConfigFile&) = delete;
    CQVConfigFile& operator=(const CQVConfigFile&) = delete;

    std::string_view GetClassName() const override { return "CQVConfigFile"; }

    void Clear();
    [[nodiscard]] bool Save(std::string_view path) const;

    // Moving with a guard, which brings the cursor back. In every search an empty name matches any element.
    Guard WriteNode(std::string_view name);
    Guard ReadNode(std::string_view name); // tests as false when there is none
    void ForEachNode(std::string_view name, const std::function<void()>& visit);

    // Moving by hand. "Next" goes on from the latest search or read that was made on the element under the cursor.
    void AddNode(std::string_view name);
    bool Up();
    [[nodiscard]] bool FindNode(std::string_view name);
    [[nodiscard]] bool FindNextNode(std::string_view name);

    // Each appends an element. Numbers may be bool, enums, integers or std::atomic of these.
    void AddNumber(std::string_view name, std::string_view text);
    template <ConfigVariable T>
    void AddInt(std::string_view name, const T& value)
    {
        AddInteger(name, ToStored<int32_t>(value));
    }
    template <ConfigVariable T>
    void AddByte(std::string_view name, const T& value)
    {
        AddInteger(name, ToStored<uint8_t>(value));
    }
    template <ConfigVariable T>
    void AddUShort(std::string_view name, const T& value)
    {
        AddInteger(name, ToStored<uint16_t>(value));
    }
    template <ConfigVariable T>
    void AddUInt(std::string_view name, const T& value)
    {
        AddInteger(name, ToStored<uint32_t>(value));
    }
    void AddFloat(std::string_view name, float value);
    void AddGUID(std::string_view name, const CQVGUID& guid);
    void AddBuffer(std::string_view name, std::span<const uint8_t> bytes);
    void AddString(std::string_view name, std::string_view text, bool scrambled = kPlain);

    // Each reads the first element of that name. When there is none, or it has another type, the output is left and the answer
    // is false.
    bool GetNumber(std::string_view name, std::string& text);
    template <ConfigVariable T>
    bool GetInt(std::string_view name, T& value)
    {
        return AssignIfPresent(ReadInteger<int32_t>(name), value);
    }
    template <ConfigVariable T>
    bool GetByte(std::string_view name, T& value)
    {
        return AssignIfPresent(ReadInteger<uint8_t>(name), value);
    }
    template <ConfigVariable T>
    bool GetUShort(std::string_view name, T& value)
    {
        return AssignIfPresent(ReadInteger<uint16_t>(name), value);
    }
    template <ConfigVariable T>
    bool GetUInt(std::string_view name, T& value)
    {
        return AssignIfPresent(ReadInteger<uint32_t>(name), value);
    }
    bool GetFloat(std::string_view name, float& value);
    bool GetGUID(std::string_view name, CQVGUID& guid);
    bool GetBuffer(std::string_view name, CQVBuffer& buffer);
    bool GetString(std::string_view name, std::string& text, bool scrambled = kPlain);
    bool GetNextGUID(std::string_view name, CQVGUID& guid);
    bool GetNextString(std::string_view name, std::string& text, bool scrambled = kPlain);

    // The same as values, for what goes through a setter.
    template <ConfigInteger T>
    T GetIntOr(std::string_view name, T fallback)
    {
        GetInt(name, fallback);
        return fallback;
    }
    std::string GetStringOr(std::string_view name, std::string_view fallback = {}, bool scrambled = kPlain);
    CQVGUID GetGUIDOr(std::string_view name, const CQVGUID& fallback = {});

    // Lists of values are repeated elements. These give them all, up to the first of another type.
    std::vector<int32_t> GetInts(std::string_view name);
    std::vector<std::string> GetStrings(std::string_view name, bool scrambled = kPlain);
    std::vector<CQVGUID> GetGUIDs(std::string_view name);

private:
    void AddInteger(std::string_view name, int64_t value);
    std::optional<int64_t> ReadWideInteger(std::string_view name);
    template <typename Stored>
    std::optional<Stored> ReadInteger(std::string_view name)
    {
        const std::optional<int64_t> value = ReadWideInteger(name);
        return value ? std::optional(static_cast<Stored>(*value)) : std::nullopt;
    }
    void Rewind() { m_cursor->nextChild = 0; }
    CQVNode* FindNext(std::string_view name);
    const CQVNode* FindNext(std::string_view name, Type type);

    std::shared_ptr<CQVNode> m_root;
    CQVNode* m_cursor;
};
