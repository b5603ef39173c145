#include "System/Config/QVTVXItem.h"

#include "System/Buffer/ByteIO.h"

namespace
{

using Type = CQVTVXItem::Type;

template <std::integral T>
CQVTVXItem MakeInteger(Type type, T value)
{
    std::array<uint8_t, sizeof(T)> bytes;
    StoreInteger<T>(bytes.data(), value);
    return {type, bytes};
}

ByteSpan PayloadOfType(const CQVTVXItem& item, Type type)
{
    return item.GetType() == type ? item.GetPayload() : ByteSpan();
}

} // namespace

void CQVTVXItem::SetInt(int32_t value)
{
    *this = MakeInteger(Type::Int, value);
}

void CQVTVXItem::SetString(std::string_view text)
{
    *this = {Type::String, AsBytes(text)};
}

void CQVTVXItem::SetBinary(std::span<const uint8_t> bytes)
{
    *this = {Type::Binary, bytes};
}

void CQVTVXItem::SetByte(uint8_t value)
{
    *this = MakeInteger(Type::Byte, value);
}

void CQVTVXItem::SetGUID(const CQVGUID& guid)
{
    std::array<uint8_t, CQVGUID::kStoredSize> bytes;
    ByteWriter(bytes).GUID(guid);
    *this = {Type::GUID, bytes};
}

void CQVTVXItem::SetShort(uint16_t value)
{
    *this = MakeInteger(Type::Short, value);
}

void CQVTVXItem::SetFloat(float value)
{
    *this = MakeInteger(Type::Float, std::bit_cast<uint32_t>(value));
}

int32_t CQVTVXItem::GetInt() const
{
    return ByteReader(PayloadOfType(*this, Type::Int)).I32();
}

std::string CQVTVXItem::GetString() const
{
    return std::string(AsTextUpToNul(PayloadOfType(*this, Type::String)));
}

std::span<const uint8_t> CQVTVXItem::GetBinary() const
{
    return PayloadOfType(*this, Type::Binary);
}

uint8_t CQVTVXItem::GetByte() const
{
    return ByteReader(PayloadOfType(*this, Type::Byte)).U8();
}

CQVGUID CQVTVXItem::GetGUID() const
{
    return ByteReader(PayloadOfType(*this, Type::GUID)).GUID();
}

uint16_t CQVTVXItem::GetShort() const
{
    return ByteReader(PayloadOfType(*this, Type::Short)).U16();
}

float CQVTVXItem::GetFloat() const
{
    return ByteReader(PayloadOfType(*this, Type::Float)).F32();
}
