// ITU-T G.711: one byte a sample, from and to 16-bit little-endian PCM. There is no state, so any thread may call these.
#pragma once

#include "System/Buffer/QVBuffer.h"

namespace g711
{

CQVBuffer DecodeALaw(ByteSpan codes);
CQVBuffer DecodeMuLaw(ByteSpan codes);

// An odd last byte is ignored.
CQVBuffer EncodeALaw(ByteSpan linear);
CQVBuffer EncodeMuLaw(ByteSpan linear);

} // namespace g711
