/*
 * Stores a count followed by the serialized primitives, and reads them back one after another,
 * each telling where the next begins.
 */
#include "Bubble/Typed/QVBubbleOSD.h"

#include "System/Buffer/ByteIO.h"

void CQVBubbleOSD::SetPrimitives(std::span<const CQVGraphPrimitive> primitives)
{
    CQVBuffer payload(sizeof(int32_t));
    int32_t count = 0;
    for (const CQVGraphPrimitive& primitive : primitives)
        count += primitive.Serialize(payload) != 0;
    // The count is known only after the loop, so it goes into the bytes kept free at the front.
    StoreInteger<int32_t>(payload.GetData(), count);
    Fill(BubbleType::OSD, std::move(payload));
}

bool CQVBubbleOSD::GetPrimitives(std::vector<CQVGraphPrimitive>& primitives) const
{
    primitives.clear();
    ByteReader reader(GetPayload());
    const int32_t count = reader.I32();
    for (size_t offset = reader.Position(); std::ssize(primitives) < count;)
    {
        CQVGraphPrimitive primitive;
        const size_t next = primitive.Deserialize(GetPayload(), offset);
        // An offset that does not advance ends the reading, whatever the count still promises.
        if (next <= offset)
            return false;
        primitives.push_back(std::move(primitive));
        offset = next;
    }
    return reader.Ok();
}
