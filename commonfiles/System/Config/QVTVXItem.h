// The typed value of one leaf of the configuration tree. A plain value. A type that this program does not know is kept with its
// bytes, so that it is written back as it came.
// It has no thread of its own: it belongs to the tree that holds it, which one thread at a time reads or writes.
#pragma once

#include "System/QVGUID.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CQVTVXItem
{
public:
    enum class Type : uint8_t
    {
        None = 0,
        Int = 1,
        String = 2,
        Binary = 3,
        Byte = 5,
        GUID = 6,
        Short = 7,
        Float = 8
    };

    CQVTVXItem() = default;
    CQVTVXItem(Type type, std::span<const uint8_t> payload) : m_type(type), m_payload(payload.begin(), payload.end()) {}

    Type GetType() const { return m_type; }
    std::span<const uint8_t> GetPayload() const { return m_payload; }

    void SetInt(int32_t value);
    void SetString(std::string_view text);
    void SetBinary(std::span<const uint8_t> bytes);
    void SetByte(uint8_t value);
    void SetGUID(const CQVGUID& guid);
    void SetShort(uint16_t value);
    void SetFloat(float value);

    // Zero or empty when the item has another type or too few bytes.
    int32_t GetInt() const;
    std::string GetString() const; // up to the first NUL
    std::span<const uint8_t> GetBinary() const;
    uint8_t GetByte() const;
    CQVGUID GetGUID() const;
    uint16_t GetShort() const;
    float GetFloat() const;

    bool operator==(const CQVTVXItem&) const = default;

private:
    Type m_type = Type::None;
    std::vector<uint8_t> m_payload;
};
