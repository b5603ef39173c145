// The drawings that an analytics engine (collector kind 13) publishes over a camera's picture: the newest, or the one recorded
// before a time, and how they are burnt into a picture. For every client server; any thread, each call with its own objects.
#pragma once

#include "System/QVGUID.h"
#include "Video/QVGraphPrimitive.h"

#include <vector>

class CQVBitmap;
class CQVBubbleStoreManager;
class CollectorRegistry;

using OverlayPrimitives = std::vector<CQVGraphPrimitive>;

// False, with the vector empty, when the stream has no such engine or it has published nothing.
bool GetLiveOverlay(const CollectorRegistry& registry, CQVGUID streamGUID, OverlayPrimitives& primitives);

// The record that the engine's store holds at or before `time` (UTC FILETIME).
bool GetRecordedOverlay(const CollectorRegistry& registry, const CQVBubbleStoreManager& stores, CQVGUID streamGUID, uint64_t time,
                        OverlayPrimitives& primitives);

// Each primitive maps its own coordinates onto the whole picture.
bool DrawOverlay(CQVBitmap& image, const OverlayPrimitives& primitives);

// Decodes, draws and encodes again at quality 70. A JPEG that cannot be decoded is left as it was.
void DrawOverlayOnJpeg(CQVBuffer& jpeg, const OverlayPrimitives& primitives);
