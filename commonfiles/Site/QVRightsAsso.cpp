/*
 * Writes and reads the binary rights record, in which two rights travel twice: in their own slot
 * and in a mirror slot.
 */
#include "Site/QVRightsAsso.h"

#include "System/Buffer/ByteIO.h"

namespace
{

constexpr size_t kRightsSize = sizeof(TRights::values);

} // namespace

void CQVRightsAsso::Write(CQVBuffer& buffer) const
{
    // The mirrors are set in a copy, so writing leaves the record's own rights unchanged.
    TRights sent = rights;
    if (rights.Has(Right::PtzWrite))
        sent.values[kPtzWriteMirror] = 1;
    if (rights.Has(Right::LiveRead))
        sent.values[kLiveReadMirror] = 1;

    ByteWriter writer(buffer);
    writer.U32(kind).GUID(object).U32(name.size()).Text(name).U32(kRightsSize + CQVGUID::kStoredSize);
    for (const int32_t value : sent.values)
        writer.I32(value);
    writer.GUID(parent).U32(data.GetSize()).Bytes(data);
}

bool CQVRightsAsso::Read(ByteReader& reader)
{
    kind = reader.U32();
    object = reader.GUID();
    name = reader.Text(reader.U32());

    // The block may be shorter or longer than ours; its length says what it holds.
    ByteReader block = reader.Section(reader.U32());
    // Clears what a reused record held; a block too short for the six values (24 bytes) then
    // grants nothing.
    rights = {};
    if (block.Remaining() >= kRightsSize)
    {
        for (int32_t& value : rights.values)
            value = block.I32();
    }
    parent = block.GUID();
    // A mirror can only add a right: zero there does not withdraw one granted in its own slot.
    if (rights.values[kPtzWriteMirror] != 0)
        rights.Set(Right::PtzWrite);
    if (rights.values[kLiveReadMirror] != 0)
        rights.Set(Right::LiveRead);

    data.SetData(reader.Bytes(reader.U32()));
    return reader.Ok();
}

void CQVListRightsAsso::Write(CQVBuffer& buffer) const
{
    for (const CQVRightsAsso& record : m_records)
        record.Write(buffer);
}
