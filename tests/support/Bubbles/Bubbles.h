// Ready-made bubbles for tests (library test_bubbles).
#pragma once

#include "Bubble/QVBubbleDistributor.h"
#include "support/Clips.h"

#include <vector>

class CQVBitmap;

namespace test
{

inline constexpr uint64_t kClipStart = 133'000'000'000'000'000; // a FILETIME

// An H.264 bubble of meaningless bytes, whose timestamp is `number`.
CQVBubble NumberedBubble(int64_t number, bool key = true, size_t payloadSize = 4);

CQVBubble JpegBubble(int width, int height);

// The frames of a new clip as a camera would publish them, 1 / rate apart from `start` on. Their timestamps count from 0, and
// key frames carry the configuration.
std::vector<CQVBubble> ClipBubbles(const ClipOptions& options = {}, uint64_t start = kClipStart, CQVGUID source = {1, 1});
std::vector<CQVBubble> ClipBubbles(const Clip& clip, const ClipOptions& madeWith, uint64_t start = kClipStart,
                                   CQVGUID source = {1, 1});

std::string JoinPayloads(const std::vector<CQVBubble>& bubbles); // a stream that ffmpeg reads

// What a new reader of the distributor gets.
std::vector<CQVBubble> ReadAll(const CQVBubbleDistributor& distributor);

// Packed BGR, as DecodeWithFfmpeg gives it.
std::string PackedPixels(const CQVBitmap& bitmap);

} // namespace test
