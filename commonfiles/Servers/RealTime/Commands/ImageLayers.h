// What a client may have burnt into an exported image: a till's ticket, the drawings of an analytics engine, a plate.
// Any thread may draw, on a surface of its own.
#pragma once

#include "Bubble/Collector.h"

class CQVGdi;

namespace realtime
{

struct TImageLayer
{
    CollectorKind kind = CollectorKind::None; // of the source; only three kinds draw anything
    CQVGUID source;
    ByteSpan style; // a font face, a size and format flags; a view into the request
};

// `bubbles` is what the source recorded up to the image's time, oldest first.
void DrawImageLayer(CQVGdi& surface, const TImageLayer& layer, std::span<const CQVBubble> bubbles);

} // namespace realtime
