// A request of the vision protocol as a client writes it, with tag word 1, for tests that play the client.
#pragma once

#include "Servers/Vision/QVDataVector.h"
#include "System/Buffer/ByteIO.h"

inline CQVBuffer VisionFrame(uint32_t command, ByteSpan payload)
{
    CQVBuffer bytes;
    ByteWriter(bytes)
        .Bytes(CQVDataVector::kStartMarker)
        .U32(static_cast<uint32_t>(payload.size() + 12))
        .U32(1)
        .U32(command)
        .Bytes(payload)
        .Bytes(CQVDataVector::kEndMarker);
    return bytes;
}
