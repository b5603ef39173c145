// Whether a camera's baseline JPEG holds the picture that its frame header announces: its scan is walked block by block, without
// decoding a coefficient, and must end where the last macroblock of that size ends. A picture that announces twice, half, none or
// thousands of times what its data holds would otherwise be recorded, re-streamed and shown as garbage, and refused only by the
// readers that decode it. Every JPEG that a stream publishes passes here first, so all of them treat it alike.
//
// What it cannot walk, it lets through: progressive and lossless pictures, pictures with restart intervals, and scans that do not
// hold every component. A function of its bytes, for any thread.
#pragma once

#include "System/Buffer/Bytes.h"

#include <optional>
#include <string>
#include <string_view>

namespace jpeg
{

inline constexpr std::string_view kSizeDisagrees = "jpeg whose size disagrees with its data";
inline constexpr std::string_view kDamagedScan = "jpeg whose coded data is damaged";

// What is wrong with the picture, as a CQVBadInput kind; nothing when it holds what it announces or cannot be walked.
std::optional<std::string_view> CheckScan(ByteSpan file);

// The same for the pictures of one stream, at the cost of reading their frame headers: a walk costs about as much as decoding the
// picture at an eighth, so only a picture whose frame header differs from that of the last one found whole is walked. A camera
// keeps its pictures' size and sampling from one to the next; one whose header changes is walked until a picture with the new
// header is whole. Belongs to the stream's thread.
class ScanGuard
{
public:
    std::optional<std::string_view> Check(ByteSpan file);
    void Reset() { m_trusted.clear(); }

private:
    std::string m_trusted; // the frame header's payload
};

} // namespace jpeg
