#include "Video/Codecs/QVMxPEGFrame.h"

#include "System/Buffer/ByteIO.h"
#include "System/Log.h"
#include "Video/Codecs/JpegMarkers.h"

#include <algorithm>
#include <numeric>

namespace
{

constexpr int kMacroblockSide = 16;
constexpr int kMaxSide = 10000;
constexpr TImageSize kDefaultSize{640, 480};
constexpr std::array kComponentOfBlock{0, 0, 0, 0, 1, 2};

int CountMacroblocks(int pixels)
{
    return (pixels + kMacroblockSide - 1) / kMacroblockSide;
}

int ToTableId(int value)
{
    return std::min(value, 3);
}

void AppendSegment(std::vector<uint8_t>& file, jpeg::Marker marker, std::initializer_list<uint8_t> head, ByteSpan body = {})
{
    const size_t length = jpeg::kLengthSize + head.size() + body.size();
    for (const size_t byte : {size_t{jpeg::kPrefix}, size_t{marker}, length >> 8, length})
        file.push_back(static_cast<uint8_t>(byte));
    std::ranges::copy(head, std::back_inserter(file));
    std::ranges::copy(body, std::back_inserter(file));
}

} // namespace

void CQVMxPEGFrame::Reset()
{
    StartFrame();
    m_size = {};
    m_componentCount = 0;
    m_components = {};
    m_store.clear();
    m_coded.clear();
    m_uncoded = 0;
}

void CQVMxPEGFrame::StartFrame()
{
    m_mxf = 0;
    m_mask.clear();
}

int CQVMxPEGFrame::GetColumns() const
{
    return CountMacroblocks(m_size.width);
}

int CQVMxPEGFrame::GetRows() const
{
    return CountMacroblocks(m_size.height);
}

CQVMxPEGFrame::TComponent& CQVMxPEGFrame::GetComponent(uint8_t identifier)
{
    return m_components[std::clamp(identifier - 1, 0, kComponents - 1)];
}

bool CQVMxPEGFrame::SetComment(ByteSpan payload)
{
    constexpr size_t kMaskOffset = 12;
    if (AsText(payload).starts_with("MXF"))
        m_mxf = ByteReader(payload).U64();
    if (!AsText(payload).starts_with("MXM"))
        return true;
    if (payload.size() < kMaskOffset)
        return false;
    m_mask.assign(payload.begin() + kMaskOffset, payload.end());
    return true;
}

bool CQVMxPEGFrame::SetQuantTables(ByteSpan payload)
{
    ByteReader reader(payload);
    while (reader.Remaining() > sizeof(TQuantTable))
    {
        TQuantTable& table = m_quantTables[ToTableId(reader.U8() & 0x0F)].emplace();
        std::ranges::copy(reader.Bytes(table.size()), table.begin());
    }
    return reader.Position() != 0;
}

bool CQVMxPEGFrame::SetHuffmanTables(ByteSpan payload)
{
    while (payload.size() > 1 + huffman::kCodeLengths)
    {
        const ByteSpan counts = payload.subspan(1, huffman::kCodeLengths);
        const size_t size = std::accumulate(counts.begin(), counts.end(), counts.size());
        if (1 + size > payload.size())
            return false;
        const bool isAc = payload[0] >> 4 != 0;
        const int id = ToTableId(payload[0] & 0x0F);
        const ByteSpan bytes = payload.subspan(1, size);
        (isAc ? m_acTables : m_dcTables)[id] = huffman::DecodingTable::Make(bytes);
        const auto same = [&](huffman::TableBytes standard) { return std::ranges::equal(bytes, standard); };
        (isAc ? m_acStandard : m_dcStandard)[id] =
            same(isAc ? huffman::kLuminanceAc : huffman::kLuminanceDc)       ? StandardTable::Luminance
            : same(isAc ? huffman::kChrominanceAc : huffman::kChrominanceDc) ? StandardTable::Chrominance
                                                                             : StandardTable::None;
        payload = payload.subspan(1 + size);
    }
    return true;
}

bool CQVMxPEGFrame::SetFrameHeader(ByteSpan payload)
{
    // Later frames may come without a header, and must not be read with the size from before a refused one.
    m_componentCount = 0;

    ByteReader reader(payload, std::endian::big);
    reader.Skip(1); // precision
    const int height = reader.U16();
    const int width = reader.U16();
    const TImageSize size{width > 0 ? width : kDefaultSize.width, height > 0 ? height : kDefaultSize.height};
    if (width > kMaxSide || height > kMaxSide || !IsSaneImageSize(size.width, size.height))
    {
        QV_WARNING("codec", "anormal mxpeg frame size");
        return false;
    }

    const int count = std::min<int>(reader.U8(), kComponents);
    for (int i = 0; i < count; ++i)
    {
        TComponent& component = GetComponent(reader.U8());
        reader.Skip(1); // sampling factors, which are always those of 4:2:0
        component = {.quantTable = ToTableId(reader.U8())};
    }
    if (!reader.Ok())
        return false;

    if (size != m_size)
    {
        m_store.clear();
        m_coded.clear();
        m_uncoded = 0;
    }
    m_size = size;
    m_componentCount = count;
    return true;
}

bool CQVMxPEGFrame::SetScanHeader(ByteSpan payload)
{
    ByteReader reader(payload);
    for (int count = reader.U8(); count > 0 && reader.Remaining() >= 2; --count)
    {
        TComponent& component = GetComponent(reader.U8());
        const uint8_t selectors = reader.U8();
        component.dcTable = ToTableId(selectors >> 4);
        component.acTable = ToTableId(selectors & 0x0F);
    }
    return reader.Ok();
}

bool CQVMxPEGFrame::HasTables() const
{
    const auto hasHuffmanTables = [this](const TComponent& c) { return m_dcTables[c.dcTable] && m_acTables[c.acTable]; };
    return m_quantTables[m_components[0].quantTable] && m_quantTables[m_components[1].quantTable] &&
           std::ranges::all_of(m_components, hasHuffmanTables);
}

bool CQVMxPEGFrame::DecodeScan(ByteSpan scan)
{
    // Each block costs at least two bits, so a few forged bytes cannot make us allocate a large store.
    if (m_mask.empty() && GetMacroblockCount() * kComponentOfBlock.size() * 2 > scan.size() * 8)
        return false;
    if (m_store.size() != GetMacroblockCount())
    {
        m_store.assign(GetMacroblockCount(), {});
        m_coded.assign(m_store.size(), false);
        m_uncoded = m_store.size();
    }

    m_ownScan.clear();
    huffman::ScanReader reader(scan);
    std::array<int, kComponents> predictors{};
    for (size_t index = 0; index < m_store.size(); ++index)
    {
        if (!IsPresent(index))
            continue;
        TMacroblock macroblock;
        for (size_t block = 0; block < macroblock.size(); ++block)
        {
            const int slot = kComponentOfBlock[block];
            const TComponent& component = m_components[slot];
            if (!reader.ReadBlock(macroblock[block], *m_dcTables[component.dcTable], *m_acTables[component.acTable],
                                  predictors[slot]))
                return false;
        }
        m_store[index] = macroblock;
        if (!m_coded[index])
        {
            m_coded[index] = true;
            --m_uncoded;
        }
    }
    if (CodesAsTheOutput())
        m_ownScan.assign(scan.begin(), scan.end());
    return true;
}

bool CQVMxPEGFrame::CodesAsTheOutput() const
{
    const auto codesAs = [this](const TComponent& component, StandardTable table) {
        return m_dcStandard[component.dcTable] == table && m_acStandard[component.acTable] == table;
    };
    const auto sendsAll = [this] {
        for (size_t index = 0; index < m_store.size(); ++index)
            if (!IsPresent(index))
                return false;
        return true;
    };
    return codesAs(m_components[0], StandardTable::Luminance) && codesAs(m_components[1], StandardTable::Chrominance) &&
           codesAs(m_components[2], StandardTable::Chrominance) && m_quantTables[m_components[2].quantTable] &&
           *m_quantTables[m_components[2].quantTable] == *m_quantTables[m_components[1].quantTable] && sendsAll();
}

// A view takes as many macroblocks as its own size calls for, so it is a whole file even where the cut falls inside one.
void CQVMxPEGFrame::WriteView(const TView& view, std::vector<uint8_t>& file) const
{
    static const std::array<huffman::EncodingTable, 2> dcTables{huffman::EncodingTable(huffman::kLuminanceDc),
                                                                huffman::EncodingTable(huffman::kChrominanceDc)};
    static const std::array<huffman::EncodingTable, 2> acTables{huffman::EncodingTable(huffman::kLuminanceAc),
                                                                huffman::EncodingTable(huffman::kChrominanceAc)};
    const int columns = GetColumns();
    const int left = view.leftQuarters / 2 * (columns / 2) + view.leftQuarters % 2 * (columns / 4);
    const int top = view.topHalves * (GetRows() / 2);
    const TImageSize size{std::max(m_size.width / view.widthDivisor, 1), std::max(m_size.height / view.heightDivisor, 1)};
    WriteHeader(size, file);
    if (size == m_size && !m_ownScan.empty())
    {
        file.insert(file.end(), m_ownScan.begin(), m_ownScan.end());
        std::ranges::copy(jpeg::kEndOfImageBytes, std::back_inserter(file));
        return;
    }

    huffman::ScanWriter writer(file);
    std::array<int, kComponents> predictors{};
    for (int row = top; row < top + CountMacroblocks(size.height); ++row)
    {
        for (const TMacroblock& macroblock : std::span(m_store).subspan(row * columns + left, CountMacroblocks(size.width)))
        {
            for (size_t block = 0; block < macroblock.size(); ++block)
            {
                const int slot = kComponentOfBlock[block];
                writer.WriteBlock(macroblock[block], dcTables[slot != 0], acTables[slot != 0], predictors[slot]);
            }
        }
    }
    writer.Finish();
    std::ranges::copy(jpeg::kEndOfImageBytes, std::back_inserter(file));
}

void CQVMxPEGFrame::WriteHeader(TImageSize size, std::vector<uint8_t>& file) const
{
    const auto high = [](int value) { return static_cast<uint8_t>(value >> 8); };
    const auto low = [](int value) { return static_cast<uint8_t>(value); };

    file.assign(jpeg::kStartOfImageBytes.begin(), jpeg::kStartOfImageBytes.end());
    AppendSegment(file, jpeg::kApp0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    AppendSegment(file, jpeg::kQuantTables, {0}, *m_quantTables[m_components[0].quantTable]);
    AppendSegment(file, jpeg::kQuantTables, {1}, *m_quantTables[m_components[1].quantTable]);
    AppendSegment(
        file, jpeg::kBaselineFrame,
        {8, high(size.height), low(size.height), high(size.width), low(size.width), 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    AppendSegment(file, jpeg::kHuffmanTables, {0x00}, huffman::kLuminanceDc);
    AppendSegment(file, jpeg::kHuffmanTables, {0x10}, huffman::kLuminanceAc);
    AppendSegment(file, jpeg::kHuffmanTables, {0x01}, huffman::kChrominanceDc);
    AppendSegment(file, jpeg::kHuffmanTables, {0x11}, huffman::kChrominanceAc);
    AppendSegment(file, jpeg::kStartOfScan, {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
}
