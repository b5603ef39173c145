/*
 * Walks the Huffman codes of a JPEG's first scan, without rebuilding any pixels, to see whether
 * the coded data fits the announced picture size. ReadHeaders fills THeaders up to the scan, then
 * CheckScan works out how many blocks the size calls for and skips through them with a ScanReader.
 * An empty result means that no fault was found, which includes every file whose structure this
 * code does not walk. ScanGuard wraps the check for a series of files and leaves out the walk
 * while the frame header stays the same.
 */
#include "Video/Codecs/JpegCheck.h"

#include "Video/Codecs/JpegHuffman.h"
#include "Video/Codecs/JpegMarkers.h"
#include "Video/QVImage.h"

#include <array>
#include <cstring>
#include <vector>

namespace jpeg
{
namespace
{

constexpr size_t kTables = 4;
constexpr size_t kMaxComponents = 4;
constexpr int kBlockSide = 8;
// An encoder pads its last byte and some add a few bytes before the end of image; a picture that announces half its size leaves
// half its data over.
constexpr size_t kUnreadSlack = 64;
// Both limits must be passed. Of 8000 coded bytes, more than 1000 must be left over; of 400, an
// eighth is only 50, so the 64 of kUnreadSlack decides.
constexpr size_t kUnreadShareDivisor = 8;

// The frame header gives the id and the sampling factors; the scan header fills in the tables
// later, matching by id.
struct TComponent
{
    uint8_t id = 0;
    int across = 1; // sampling factors
    int down = 1;
    int dcTable = 0;
    int acTable = 0;
};

struct THeaders
{
    bool hasFrame = false;
    int width = 0;
    int height = 0;
    std::vector<TComponent> components;
    size_t scanComponents = 0;
    std::array<std::optional<huffman::DecodingTable>, kTables> dc, ac;
    ByteSpan scan; // from the end of the scan header to the end of the file
};

// NotWalkable is no verdict on the file: CheckScan then reports no fault.
enum class Walk
{
    Walkable,
    NotWalkable
};

int Read16(ByteSpan bytes, size_t at)
{
    return bytes[at] << 8 | bytes[at + 1];
}

// Of the markers from 0xC0 to 0xCF, all but three begin a frame header.
bool IsFrameHeader(uint8_t marker)
{
    return marker >= kBaselineFrame && marker <= 0xCF && marker != kHuffmanTables && marker != 0xC8 && marker != 0xCC;
}

// Progressive, lossless, hierarchical and arithmetic frames: all but the two Huffman sequential ones.
bool IsUnwalkableFrame(uint8_t marker)
{
    return IsFrameHeader(marker) && marker > kBaselineFrame + 1;
}

// The payload holds the sample precision, two bytes each of height and width, the number of
// components, and three bytes for each of them. Only 8-bit samples are walked.
Walk ReadFrame(ByteSpan payload, THeaders& headers)
{
    if (payload.size() < 6 || payload[0] != 8)
        return Walk::NotWalkable;
    headers.hasFrame = true;
    headers.height = Read16(payload, 1);
    headers.width = Read16(payload, 3);
    const size_t count = payload[5];
    if (count == 0 || count > kMaxComponents || payload.size() < 6 + 3 * count)
        return Walk::NotWalkable;
    // A later frame header replaces the components of an earlier one instead of adding to them.
    headers.components.clear();
    for (size_t index = 0; index < count; ++index)
    {
        const ByteSpan entry = payload.subspan(6 + 3 * index, 3);
        // The two factors share a byte: 0x21 means 2 across and 1 down. Zero must be refused,
        // since the factors end up in a divisor in CheckScan.
        const int across = entry[1] >> 4;
        const int down = entry[1] & 0x0F;
        if (across < 1 || across > 4 || down < 1 || down > 4)
            return Walk::NotWalkable;
        headers.components.push_back({entry[0], across, down});
    }
    return Walk::Walkable;
}

// One segment may carry several tables, each a byte of class and id, the number of codes of each
// length, then the symbols. The counts are summed to find where the next table starts. A table
// that comes later under the same class and id replaces the earlier one.
Walk ReadHuffmanTables(ByteSpan payload, THeaders& headers)
{
    while (payload.size() > 1 + huffman::kCodeLengths)
    {
        const uint8_t classAndId = payload[0];
        size_t symbols = 0;
        for (size_t length = 1; length <= huffman::kCodeLengths; ++length)
            symbols += payload[length];
        const size_t size = 1 + huffman::kCodeLengths + symbols;
        if (size > payload.size() || (classAndId & 0x0F) >= kTables)
            return Walk::NotWalkable;
        auto& tables = classAndId >> 4 ? headers.ac : headers.dc;
        tables[classAndId & 0x0F] = huffman::DecodingTable::Make(payload.subspan(1, size - 1));
        payload = payload.subspan(size);
    }
    return Walk::Walkable;
}

// Relies on ReadFrame having run, because the table ids go into the components that it made. An id
// that matches none of them is passed over. The ids can be as high as 15 here; FindTable refuses
// those out of range.
Walk ReadScanHeader(ByteSpan payload, THeaders& headers)
{
    if (payload.empty() || payload.size() < 1 + 2 * size_t{payload[0]})
        return Walk::NotWalkable;
    headers.scanComponents = payload[0];
    for (size_t index = 0; index < headers.scanComponents; ++index)
    {
        const uint8_t id = payload[1 + 2 * index];
        const uint8_t tables = payload[2 + 2 * index];
        for (TComponent& component : headers.components)
            if (component.id == id)
            {
                component.dcTable = tables >> 4;
                component.acTable = tables & 0x0F;
            }
    }
    return Walk::Walkable;
}

// Up to the first scan. NotWalkable also for headers that the splitters would not have let through whole.
Walk ReadHeaders(ByteSpan file, THeaders& headers)
{
    if (file.size() < 4 || file[0] != kPrefix || file[1] != kStartOfImage)
        return Walk::NotWalkable;
    size_t position = kMarkerSize;
    // Four bytes are the marker and its length, so both can be read without a further check.
    while (position + 4 <= file.size())
    {
        const uint8_t marker = file[position + 1];
        if (file[position] != kPrefix)
            return Walk::NotWalkable;
        // Any number of 0xFF fill bytes may precede a marker. Moving one byte on makes the second
        // 0xFF the prefix of the next try.
        if (marker == kPrefix)
        {
            ++position;
            continue;
        }
        // The length counts its own two bytes but not the marker, so anything below kLengthSize is
        // invalid and would make the payload size wrap around.
        const size_t length = static_cast<size_t>(Read16(file, position + 2));
        if (length < kLengthSize || position + kMarkerSize + length > file.size())
            return Walk::NotWalkable;
        const ByteSpan payload = file.subspan(position + kMarkerSize + kLengthSize, length - kLengthSize);
        // Moved on before the marker is handled, so that at a start of scan the position is
        // already that of the coded data.
        position += kMarkerSize + length;
        Walk walk = Walk::Walkable;
        if (marker == kBaselineFrame || marker == kBaselineFrame + 1)
            walk = ReadFrame(payload, headers);
        else if (IsUnwalkableFrame(marker))
            walk = Walk::NotWalkable;
        else if (marker == kHuffmanTables)
            walk = ReadHuffmanTables(payload, headers);
        else if (marker == kRestartInterval)
            walk = payload.size() >= 2 && Read16(payload, 0) != 0 ? Walk::NotWalkable : Walk::Walkable;
        else if (marker == kStartOfScan)
        {
            headers.scan = file.subspan(position);
            return ReadScanHeader(payload, headers);
        }
        if (walk == Walk::NotWalkable)
            return walk;
    }
    return Walk::NotWalkable;
}

// Cameras that send Motion JPEG without tables mean the typical ones.
const huffman::DecodingTable* FindTable(const std::array<std::optional<huffman::DecodingTable>, kTables>& tables, int id, bool ac)
{
    static const std::array<std::optional<huffman::DecodingTable>, 4> kTypical{
        huffman::DecodingTable::Make(huffman::kLuminanceDc), huffman::DecodingTable::Make(huffman::kChrominanceDc),
        huffman::DecodingTable::Make(huffman::kLuminanceAc), huffman::DecodingTable::Make(huffman::kChrominanceAc)};
    if (id < 0 || static_cast<size_t>(id) >= kTables)
        return nullptr;
    if (tables[static_cast<size_t>(id)])
        return &*tables[static_cast<size_t>(id)];
    return id < 2 ? &*kTypical[static_cast<size_t>(id) + (ac ? 2 : 0)] : nullptr;
}

// The coded data ends at the first marker that is neither a stuffed byte nor a fill byte.
ByteSpan CodedData(ByteSpan scan)
{
    for (const uint8_t* at = scan.data(); at < scan.data() + scan.size();)
    {
        at = static_cast<const uint8_t*>(std::memchr(at, kPrefix, static_cast<size_t>(scan.data() + scan.size() - at)));
        if (!at || at + 1 == scan.data() + scan.size())
            break;
        if (at[1] != 0 && at[1] != kPrefix)
            return scan.first(static_cast<size_t>(at - scan.data()));
        // A stuffed 0xFF 0x00 is data and is skipped whole. After 0xFF 0xFF only one byte is
        // skipped, as the second may begin the marker.
        at += at[1] == 0 ? 2 : 1;
    }
    return scan;
}

// The blocks that one component contributes to each unit, in a row and with the same pair of
// tables.
struct TBlockRun
{
    const huffman::DecodingTable* dc;
    const huffman::DecodingTable* ac;
    int blocks; // in a unit
};

// The payload of the frame header, found without reading the tables; empty when there is none before the scan.
std::string_view FindFrameHeader(ByteSpan file)
{
    size_t position = kMarkerSize;
    while (position + 4 <= file.size() && file[position] == kPrefix)
    {
        const uint8_t marker = file[position + 1];
        if (marker == kPrefix)
        {
            ++position;
            continue;
        }
        const size_t length = static_cast<size_t>(Read16(file, position + 2));
        if (length < kLengthSize || position + kMarkerSize + length > file.size() || marker == kStartOfScan)
            break;
        if (IsFrameHeader(marker))
            return AsText(file.subspan(position + kMarkerSize + kLengthSize, length - kLengthSize));
        position += kMarkerSize + length;
    }
    return {};
}

} // namespace

// A file whose frame header equals that of the last one without a fault is passed without a walk.
// A file without a frame header is checked every time, and a fault leaves the remembered header as
// it was.
std::optional<std::string_view> ScanGuard::Check(ByteSpan file)
{
    const std::string_view header = FindFrameHeader(file);
    if (!header.empty() && header == m_trusted)
        return std::nullopt;
    const std::optional<std::string_view> fault = CheckScan(file);
    if (!fault)
        m_trusted = header;
    return fault;
}

std::optional<std::string_view> CheckScan(ByteSpan file)
{
    THeaders headers;
    if (ReadHeaders(file, headers) == Walk::NotWalkable || !headers.hasFrame)
        return std::nullopt;
    if (!IsSaneImageSize(headers.width, headers.height))
        return kSizeDisagrees;
    // A scan with only some of the components holds fewer blocks than the count below, which
    // assumes that all are interleaved.
    if (headers.scanComponents != headers.components.size())
        return std::nullopt;

    // One component is coded block by block, whatever its sampling; several, in units of each one's blocks.
    const bool single = headers.components.size() == 1;
    int across = 1;
    int down = 1;
    std::vector<TBlockRun> runs;
    for (const TComponent& component : headers.components)
    {
        across = std::max(across, component.across);
        down = std::max(down, component.down);
        const huffman::DecodingTable* dc = FindTable(headers.dc, component.dcTable, false);
        const huffman::DecodingTable* ac = FindTable(headers.ac, component.acTable, true);
        if (!dc || !ac)
            return std::nullopt;
        runs.push_back({dc, ac, single ? 1 : component.across * component.down});
    }
    if (single)
        across = down = 1;
    // Rounds up, as a partly covered unit is coded whole. At 1920x1080 with factors of 2 both
    // ways, units are 16 pixels wide and high: 120 * 68 = 8160, each of 4 + 1 + 1 blocks if the
    // other two components have factors of 1.
    const auto units = [](int pixels, int factor) { return (int64_t{pixels} + kBlockSide * factor - 1) / (kBlockSide * factor); };
    const int64_t count = units(headers.width, across) * units(headers.height, down);

    const ByteSpan coded = CodedData(headers.scan);
    huffman::ScanReader reader(coded);
    for (int64_t unit = 0; unit < count; ++unit)
        for (const TBlockRun& run : runs)
            for (int block = 0; block < run.blocks; ++block)
                if (!reader.SkipBlock(*run.dc, *run.ac))
                    return reader.GetUnreadBytes() == 0 ? kSizeDisagrees : kDamagedScan;
    // All the blocks were there; much data left over means that the picture is larger than its
    // header says.
    const size_t unread = reader.GetUnreadBytes();
    return unread > kUnreadSlack && unread > coded.size() / kUnreadShareDivisor ? std::optional(kSizeDisagrees) : std::nullopt;
}

} // namespace jpeg
