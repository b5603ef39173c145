/*
 * Turns one JPEG file at a time into RTP packets. Packetise parses the file into a Layout, whose
 * spans look into the caller's frame, and picks a path by size. Up to 2040 pixels a side, the scan
 * travels as payload behind RFC 2435 headers; beyond that, everything between SOI and EOI travels
 * in header extensions, behind headers that name no size. Both paths cut their bytes into chunks,
 * place each by its byte offset and mark the last packet. A file that cannot be parsed gives no
 * packet.
 */
#include "Network/Protocols/RTP/Packets/PayloadFormats.h"
#include "Network/Protocols/RTP/Packets/QVRTPEncoder.h"
#include "System/Buffer/ByteIO.h"

using namespace rtp_jpeg;

namespace
{

constexpr int kMaxAnnouncedSize = 255 * kSizeUnit;
constexpr uint8_t kQualityWithOwnTables = 255;

// Rounds up, so 1081 pixels become 136 units of 8. The result fits its byte only up to
// kMaxAnnouncedSize, which Packetise checks before a size is announced.
uint8_t ToBlocks(uint16_t pixels)
{
    return (pixels + kSizeUnit - 1) / kSizeUnit;
}

} // namespace

// What the segments of a JPEG file say. The spans look into the file.
struct CQVRTPEncoderJpeg::Layout
{
    struct Component
    {
        uint8_t sampling = 0;
        uint8_t table = 0;
    };

    static std::optional<Layout> Read(ByteSpan file);
    void ReadFrameHeader(ByteReader segment);
    void ReadTables(ByteReader segment);

    bool FitsPayloadFormat() const;
    // The table number comes from the file, so the remainder keeps the index in range. A table
    // that the file did not define is an empty span.
    ByteSpan TableOf(size_t component) const { return tables[components[component].table % tables.size()]; }

    // `announced` is false when the picture describes itself in header extensions.
    void WriteHeaders(ByteWriter& payload, size_t offset, bool announced) const;

    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t restartInterval = 0;
    std::array<Component, 3> components{};
    std::array<ByteSpan, 4> tables{};
    ByteSpan content; // between SOI and EOI
    ByteSpan scan;
};

std::optional<CQVRTPEncoderJpeg::Layout> CQVRTPEncoderJpeg::Layout::Read(ByteSpan file)
{
    Layout layout;
    ByteReader reader(file, std::endian::big);
    uint16_t marker = reader.U16();
    if (marker != kSoi)
        return std::nullopt;
    while (marker != kSos && reader.Ok())
    {
        // Fill bytes may precede a marker, and some cameras leave other bytes between segments.
        marker = 0;
        // Bytes shift through the 16 bits until they form a marker: 12 FF DB gives 0012, 12FF and
        // then FFDB, which ends the loop.
        while (reader.Ok() && (marker <= 0xFF00 || marker == kFill))
            marker = marker << 8 | reader.U8();
        // The length counts its own two bytes. Segments are passed over whole, so the markers of a
        // thumbnail inside one are not taken for the picture's own, and after SOS the reader
        // stands at the scan.
        ByteReader segment = reader.Section(reader.U16() - sizeof(uint16_t));
        if (marker == kSof0)
            layout.ReadFrameHeader(segment);
        else if (marker == kDqt)
            layout.ReadTables(segment);
        else if (marker == kDri)
            layout.restartInterval = segment.U16();
    }

    const size_t end = AsText(file).find("\xFF\xD9", reader.Position());
    if (!reader.Ok() || layout.width == 0 || end == std::string_view::npos)
        return std::nullopt;
    layout.content = file.first(end).subspan(sizeof marker);
    layout.scan = file.first(end).subspan(reader.Position());
    return layout;
}

void CQVRTPEncoderJpeg::Layout::ReadFrameHeader(ByteReader segment)
{
    segment.Skip(1); // bits a sample
    height = segment.U16();
    width = segment.U16();
    // Another count, as in a grey picture, leaves the components zero, and FitsPayloadFormat then
    // refuses them.
    if (segment.U8() != components.size())
        return;
    for (Component& component : components)
    {
        segment.Skip(1); // its identifier
        component = {segment.U8(), segment.U8()};
    }
}

void CQVRTPEncoderJpeg::Layout::ReadTables(ByteReader segment)
{
    // The identifier is larger for a table of 16-bit values, which a baseline picture does not have.
    while (!segment.AtEnd())
    {
        const uint8_t id = segment.U8();
        if (id >= tables.size())
            return;
        tables[id] = segment.Bytes(kTableSize);
    }
}

bool CQVRTPEncoderJpeg::Layout::FitsPayloadFormat() const
{
    const auto& [luminance, blue, red] = components;
    // The tables of the first two components are the ones that AddScan sends, so both must be
    // there.
    return (luminance.sampling == kSampling420 || luminance.sampling == kSampling422) && blue.sampling == kSamplingChrominance &&
           red.sampling == kSamplingChrominance && !TableOf(0).empty() && !TableOf(1).empty();
}

void CQVRTPEncoderJpeg::Layout::WriteHeaders(ByteWriter& payload, size_t offset, bool announced) const
{
    const bool is420 = announced && components[0].sampling == kSampling420;
    payload.U8(0).U24(offset).U8((is420 ? kType420 : 0) | (restartInterval != 0 ? kTypeWithRestarts : 0));
    if (announced)
        payload.U8(kQualityWithOwnTables).U8(ToBlocks(width)).U8(ToBlocks(height));
    else
        payload.Zeros(3);

    // All bits set tells the receiver to put the whole frame together before decoding, as chunks
    // are cut without regard to restart intervals.
    constexpr uint16_t kIntervalsNotAligned = 0xFFFF;
    if (restartInterval != 0)
        payload.U16(restartInterval).U16(kIntervalsNotAligned);
}

void CQVRTPEncoderJpeg::Packetise(ByteSpan frame, uint32_t timestamp, bool /*marker*/, ByteSpan /*extension*/)
{
    const std::optional<Layout> layout = Layout::Read(frame);
    if (!layout)
        return;
    // Size is tested first: a large picture brings its own headers along, so its sampling and
    // tables need not suit the payload format.
    if (std::max(layout->width, layout->height) > kMaxAnnouncedSize)
        AddLargePicture(*layout, timestamp);
    else if (layout->FitsPayloadFormat())
        AddScan(*layout, timestamp);
}

void CQVRTPEncoderJpeg::AddScan(const Layout& layout, uint32_t timestamp)
{
    for (ByteSpan rest = layout.scan; !rest.empty();)
    {
        // The offset is taken before the chunk leaves `rest`, and the marker after it: 40,000
        // bytes go out at offsets 0, 15,988 and 31,976, and the third packet is marked.
        const size_t offset = layout.scan.size() - rest.size();
        const ByteSpan chunk = TakeChunk(rest);
        CQVRTPPacket& packet = AddPacket(timestamp, rest.empty());
        ByteWriter payload(packet.payload, std::endian::big);
        layout.WriteHeaders(payload, offset, true);
        if (offset == 0)
            payload.Zeros(2).U16(2 * kTableSize).Bytes(layout.TableOf(0)).Bytes(layout.TableOf(1));
        // A borrowed chunk is sent behind the payload buffer, so the headers must all be written
        // by now.
        EndWithChunk(packet, chunk);
    }
}

void CQVRTPEncoderJpeg::AddLargePicture(const Layout& layout, uint32_t timestamp)
{
    constexpr size_t kWordSize = 4;
    for (ByteSpan rest = layout.content; !rest.empty();)
    {
        const size_t offset = layout.content.size() - rest.size();
        const ByteSpan chunk = TakeChunk(rest);
        CQVRTPPacket& packet = AddPacket(timestamp, rest.empty());
        ByteWriter payload(packet.payload, std::endian::big);
        layout.WriteHeaders(payload, offset, false);

        // The last chunk is completed with FF, which may stand before the EOI that the receiver adds.
        const size_t words = (chunk.size() + kWordSize - 1) / kWordSize;
        packet.extension = true;
        ByteWriter(packet.extensionData, std::endian::big)
            .U16(offset == 0 ? kFirstExtension : kNextExtension)
            .U16(words)
            .Bytes(chunk);
        // A full chunk is exactly 3,997 words, so only the last can need filling: 10 bytes make 3
        // words with 2 bytes of FF.
        std::ranges::fill(packet.extensionData.Extend(words * kWordSize - chunk.size()), 0xFF);
    }
}
