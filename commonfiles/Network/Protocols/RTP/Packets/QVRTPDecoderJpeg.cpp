/*
 * Turns RTP/JPEG packets into complete JFIF files, writing the headers that the packets leave out.
 * A first packet, whose fragment offset is 0, starts the assembly with headers built from its
 * type, Q and size; later ones append scan data, and the marked one closes the file and hands it
 * over. Pictures in header extensions bring their own headers and go through the same assembly. An
 * empty assembly stands for a picture dropped or never begun, so its remaining packets add nothing
 * until the next first packet.
 */
#include "Network/Protocols/RTP/Packets/PayloadFormats.h"
#include "Network/Protocols/RTP/Packets/QVRTPDecoder.h"
#include "System/Buffer/ByteIO.h"
#include "Video/Codecs/JpegHuffman.h"

using namespace rtp_jpeg;

namespace
{

constexpr size_t kMainHeaderSize = 8;
constexpr size_t kRestartHeaderSize = 4;
constexpr uint8_t kFirstQualityWithTables = 128;
constexpr uint8_t kFirstReservedQuality = 100;
constexpr uint8_t kQualityWithChangingTables = 255;
constexpr uint8_t kRestartTypeBit = 64;
constexpr uint16_t kUnknownSize = 2048;

// Tables K.1 and K.2 of ISO/IEC 10918-1, in zigzag order.
// clang-format off
constexpr CQVRTPDecoderJpeg::Tables kReferenceTables{
    16, 11, 12, 14, 12, 10, 16, 14, 13, 14, 18, 17, 16, 19, 24, 40, 26, 24, 22, 22, 24, 49, 35, 37, 29, 40, 58, 51, 61, 60, 57, 51,
    56, 55, 64, 72, 92, 78, 64, 68, 87, 69, 55, 56, 80, 109, 81, 87, 95, 98, 103, 104, 103, 62, 77, 113, 121, 112, 100, 120, 92,
    101, 103, 99,
    17, 18, 18, 24, 21, 24, 47, 26, 26, 47, 99, 66, 56, 66, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99,
    99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99, 99};
// clang-format on

constexpr std::array<uint8_t, 14> kJfifSegment{'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
// Three components with their Huffman table selectors, which must match the ids that MakeHeaders
// gives its DHT segments, then the full spectral range 0 to 63.
constexpr std::array<uint8_t, 10> kScanSegment{3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0};

ByteWriter& BeginSegment(ByteWriter& file, Marker marker, size_t contentSize)
{
    // A segment's length counts its own two bytes but not the marker: the 14 bytes of JFIF content
    // are written with length 16.
    return file.U16(marker).U16(contentSize + sizeof(uint16_t));
}

void WriteTable(ByteWriter& file, Marker marker, uint8_t id, ByteSpan table)
{
    BeginSegment(file, marker, sizeof id + table.size()).U8(id).Bytes(table);
}

uint16_t FirstKnown(uint16_t announced, uint16_t remembered)
{
    // The header gives each side in one byte, in units of 8 pixels, so a side above 2040 arrives
    // as 0 and has to come from the session or an extension.
    return announced != 0 ? announced : remembered != 0 ? remembered : kUnknownSize;
}

} // namespace

void CQVRTPDecoderJpeg::Init(uint16_t firstSequenceNumber, int width, int height)
{
    Init(firstSequenceNumber);
    m_width = width;
    m_height = height;
    m_assembly.Clear();
    m_scanStart.reset();
    m_rememberedTables.clear();
}

bool CQVRTPDecoderJpeg::PushPacket(const CQVRTPPacket& packet)
{
    ByteReader payload(packet.GetPayload(), std::endian::big);
    // A shorter payload is parsed for nothing and never counts as a first packet; its bytes are
    // appended as they are to a picture already begun.
    const bool hasMainHeader = payload.Remaining() >= kMainHeaderSize;
    payload.Skip(hasMainHeader ? 1 : 0);
    const uint32_t offset = hasMainHeader ? payload.U24() : 0;
    const bool isFirstPacket = hasMainHeader && offset == 0;
    if (isFirstPacket)
        m_assembly.Clear();
    // Must precede ReadPicture, which falls back on the size found here. What it puts in the
    // assembly lasts only if the payload ends with its headers; otherwise BeginFile clears it and
    // builds the file from the payload.
    AddExtension(packet.extensionData);

    if (hasMainHeader)
    {
        const uint8_t type = payload.U8();
        const uint8_t quality = payload.U8();
        // Later packets need this too, though their picture goes unused: it moves the payload past
        // the restart header, which would otherwise land in the scan data.
        const Picture picture = ReadPicture(payload, type);
        // The later packets of a dropped picture find nothing to add to.
        if (isFirstPacket && !payload.AtEnd() && !BeginFile(payload, picture, quality))
            return CQVRTPDecoder::PushPacket(packet);
        // Taken once the headers are written, so that offsets compare with scan bytes alone: after
        // a first packet with 1000 of them, the next must say 1000.
        if (isFirstPacket)
            m_scanStart = packet.extensionData.IsEmpty() ? std::optional(m_assembly.GetSize()) : std::nullopt;
        else if (!m_assembly.IsEmpty() && (m_scanStart ? offset != m_assembly.GetSize() - *m_scanStart : FollowsLoss(packet)))
            DropCutPicture(); // a picture in header extensions has offsets of its own, so only the numbers show a gap
    }

    // Without its first packet a picture has no headers, and the rest is of no use.
    if (!m_assembly.IsEmpty())
        m_assembly.Append(payload.Rest());
    if (DropIfTooLarge("jpeg"))
        return false;
    if (packet.marker && !m_assembly.IsEmpty())
        EndFile(packet.timestamp);
    // The base comes last, because FollowsLoss compares this packet with the one read before it.
    return CQVRTPDecoder::PushPacket(packet);
}

// A packet of the picture was lost: what remains would decode to garbage.
void CQVRTPDecoderJpeg::DropCutPicture()
{
    NoteDropped(kLostPacket);
    m_assembly.Clear();
    m_scanStart.reset();
}

void CQVRTPDecoderJpeg::AddExtension(const CQVBuffer& extension)
{
    ByteReader reader(extension, std::endian::big);
    const uint16_t identifier = reader.U16();
    reader.Skip(sizeof(uint16_t));
    if (identifier == kFirstExtension)
    {
        ByteWriter(m_assembly, std::endian::big).U16(kSoi);
        // Marker, segment length and sample precision take 2 + 2 + 1 bytes; height and then width
        // follow.
        constexpr size_t kSizeOffset = 5;
        ByteReader frameHeader(extension.GetSpan(extension.FindBytes2(kSof0 >> 8, kSof0 & 0xFF)), std::endian::big);
        frameHeader.Skip(kSizeOffset);
        if (frameHeader.CanHold(2, sizeof(uint16_t)))
        {
            m_height = frameHeader.U16();
            m_width = frameHeader.U16();
        }
    }
    if ((identifier == kFirstExtension || identifier == kNextExtension) && !m_assembly.IsEmpty())
        m_assembly.Append(reader.Rest());
}

CQVRTPDecoderJpeg::Picture CQVRTPDecoderJpeg::ReadPicture(ByteReader& payload, uint8_t type) const
{
    Picture picture{.type = type};
    picture.width = FirstKnown(payload.U8() * kSizeUnit, m_width);
    picture.height = FirstKnown(payload.U8() * kSizeUnit, m_height);
    // The section takes all four bytes off the payload, though only the interval in the first two
    // is used.
    if (type >= kTypeWithRestarts && payload.Remaining() >= kRestartHeaderSize)
        picture.restartInterval = payload.Section(kRestartHeaderSize).U16();
    return picture;
}

bool CQVRTPDecoderJpeg::BeginFile(ByteReader& payload, const Picture& picture, uint8_t quality)
{
    m_assembly.Clear();
    std::optional<std::string_view> fault;
    // Without the restart bit, 64 and 65 become 0 and 1 and pass, while 66 becomes 2 and is
    // refused.
    if ((picture.type & ~kRestartTypeBit) > kType420)
        fault = kReservedType;
    else if (quality == 0 || (quality >= kFirstReservedQuality && quality < kFirstQualityWithTables))
        fault = kReservedQuality;
    CQVBuffer tables;
    if (!fault)
        fault = TakeTables(payload, quality, tables);
    if (fault)
    {
        NoteDropped(*fault);
        return false;
    }
    MakeHeaders(m_assembly, picture, tables);
    return true;
}

// A Q from 128 up announces a table header, whose tables a picture of a Q below 255 may leave out once a picture of the same Q
// has brought them. Its first byte must be zero, and is not looked at.
std::optional<std::string_view> CQVRTPDecoderJpeg::TakeTables(ByteReader& payload, uint8_t quality, CQVBuffer& tables)
{
    if (quality < kFirstQualityWithTables)
    {
        const Tables computed = MakeTables(quality);
        tables.SetData(computed);
        return std::nullopt;
    }
    payload.Skip(2); // the reserved byte and the precision
    const ByteSpan brought = payload.Bytes(payload.U16());
    if (!payload.Ok())
        return kCutTables;
    // A length of zero is valid and means that the tables of an earlier picture apply.
    if (!brought.empty())
    {
        tables.SetData(brought);
        // Under Q 255 the tables may differ with each picture, so they are never kept for a later
        // one.
        if (quality != kQualityWithChangingTables)
            m_rememberedTables[quality] = tables;
        return std::nullopt;
    }
    const auto remembered = m_rememberedTables.find(quality);
    if (quality == kQualityWithChangingTables || remembered == m_rememberedTables.end())
        return kMissingTables;
    tables = remembered->second;
    return std::nullopt;
}

void CQVRTPDecoderJpeg::EndFile(uint32_t timestamp)
{
    // Some senders include the end marker in their data; a second one is not added.
    if (LoadInteger<uint16_t>(m_assembly.end() - sizeof(uint16_t), std::endian::big) != kEoi)
        ByteWriter(m_assembly, std::endian::big).U16(kEoi);
    HandOver(timestamp);
}

CQVRTPDecoderJpeg::Tables CQVRTPDecoderJpeg::MakeTables(int quality)
{
    const int factor = std::clamp(quality, 1, 99);
    // Q 25 gives 200 percent, turning a step of 16 into 32; Q 75 gives 50 percent and 8. At Q 99
    // the 2 percent would round 16 down to 0, which the clamp lifts to 1, as a quantiser step
    // cannot be 0.
    const int percent = factor < 50 ? 5000 / factor : 200 - 2 * factor;
    Tables tables;
    std::ranges::transform(kReferenceTables, tables.begin(),
                           [&](int step) { return std::clamp((step * percent + 50) / 100, 1, 255); });
    return tables;
}

void CQVRTPDecoderJpeg::MakeHeaders(CQVBuffer& file, const Picture& picture, ByteSpan tables)
{
    ByteWriter writer(file, std::endian::big);
    writer.U16(kSoi);
    BeginSegment(writer, kApp0, kJfifSegment.size()).Bytes(kJfifSegment);
    if (picture.restartInterval != 0)
        BeginSegment(writer, kDri, sizeof picture.restartInterval).U16(picture.restartInterval);

    // With a single table, all three components refer to table 0; a longer set is split in half,
    // 128 bytes into 64 and 64.
    const uint8_t chrominanceTable = tables.size() > kTableSize ? 1 : 0;
    const size_t luminanceSize = chrominanceTable ? tables.size() / 2 : tables.size();
    WriteTable(writer, kDqt, 0, tables.first(luminanceSize));
    if (chrominanceTable)
        WriteTable(writer, kDqt, chrominanceTable, tables.subspan(luminanceSize));

    constexpr uint8_t kSampleBits = 8;
    constexpr uint8_t kComponents = 3;
    BeginSegment(writer, kSof0, 6 + 3 * kComponents).U8(kSampleBits).U16(picture.height).U16(picture.width).U8(kComponents);
    // The lowest bit of the type selects the sampling, so 64 and 65 are treated like 0 and 1.
    writer.U8(1).U8(picture.type & kType420 ? kSampling420 : kSampling422).U8(0);
    writer.U8(2).U8(kSamplingChrominance).U8(chrominanceTable);
    writer.U8(3).U8(kSamplingChrominance).U8(chrominanceTable);

    // RTP/JPEG carries no Huffman tables, so the standard ones are written out. The id's high
    // digit is 0 for DC and 1 for AC, the low one 0 for luminance and 1 for chrominance.
    WriteTable(writer, kDht, 0x00, huffman::kLuminanceDc);
    WriteTable(writer, kDht, 0x10, huffman::kLuminanceAc);
    WriteTable(writer, kDht, 0x01, huffman::kChrominanceDc);
    WriteTable(writer, kDht, 0x11, huffman::kChrominanceAc);
    BeginSegment(writer, kSos, kScanSegment.size()).Bytes(kScanSegment);
}
