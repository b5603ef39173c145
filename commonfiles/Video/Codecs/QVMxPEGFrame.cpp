/*
 * MxPEG frames update a picture that is kept between them. The Set methods take the payloads of a
 * frame's segments and record its tables, size, components and mask; DecodeScan then reads the
 * macroblocks that the frame sends into m_store, where the others stay as earlier frames left
 * them. TakePicture gives out the store's macroblocks by shared pointer, and Keep replaces, rather
 * than overwrites, one that a picture still holds. StartFrame must precede a frame's segments,
 * because it drops the mask of the last one.
 */
#include "Video/Codecs/QVMxPEGFrame.h"

#include "System/Buffer/ByteIO.h"
#include "System/Log.h"

#include <algorithm>
#include <atomic>
#include <numeric>

namespace
{

constexpr int kMaxSide = 10000;
constexpr TImageSize kDefaultSize{640, 480};
// The six blocks of a 4:2:0 macroblock in scan order, as indices into m_components: four of Y, one
// of Cb, one of Cr.
constexpr std::array kComponentOfBlock{0, 0, 0, 0, 1, 2};

int ToTableId(int value)
{
    // Ids come from the stream and index arrays of four; larger ones share the last place.
    return std::min(value, 3);
}

} // namespace

void CQVMxPEGFrame::Reset()
{
    StartFrame();
    m_size = {};
    m_componentCount = 0;
    m_components = {};
    ForgetStore();
}

// Pictures given out hold references of their own and keep their macroblocks. The next DecodeScan
// sees that the size of the store is wrong and lays it out again.
void CQVMxPEGFrame::ForgetStore()
{
    m_store.clear();
    m_spares.clear();
    m_eighths.clear();
    m_uncoded = 0;
}

void CQVMxPEGFrame::StartFrame()
{
    m_mxf = 0;
    // A frame without a mask sends all its macroblocks, so an old mask would make DecodeScan
    // misread it.
    m_mask.clear();
}

int CQVMxPEGFrame::GetColumns() const
{
    return CQVMxPEGPicture::CountMacroblocks(m_size.width);
}

int CQVMxPEGFrame::GetRows() const
{
    return CQVMxPEGPicture::CountMacroblocks(m_size.height);
}

CQVMxPEGFrame::TComponent& CQVMxPEGFrame::GetComponent(uint8_t identifier)
{
    // Identifiers 1 to 3 are Y, Cb and Cr; those outside go to the nearest slot, 0 to Y and 7 to
    // Cr.
    return m_components[std::clamp(identifier - 1, 0, kComponents - 1)];
}

bool CQVMxPEGFrame::SetComment(ByteSpan payload)
{
    constexpr size_t kMaskOffset = 12;
    // The number is the first eight bytes of the comment, its letters included. Comments of other
    // kinds are accepted and ignored.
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
    // Goes on while there is an id byte and a full table behind it; a payload without even one
    // such table fails.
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
        // The counts say how many symbols follow them: the typical luminance DC table has 12, so
        // it takes 16 + 12 = 28 bytes after the id byte. The start value also makes the sum a
        // size_t, which 16 counts of 255 cannot overflow.
        const size_t size = std::accumulate(counts.begin(), counts.end(), counts.size());
        if (1 + size > payload.size())
            return false;
        const bool isAc = payload[0] >> 4 != 0;
        const int id = ToTableId(payload[0] & 0x0F);
        const ByteSpan bytes = payload.subspan(1, size);
        (isAc ? m_acTables : m_dcTables)[id] = huffman::DecodingTable::Make(bytes);
        // Remembered so that CodesAsTheOutput can later tell, without comparing bytes again,
        // whether a scan can be passed on as it came.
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
    // Each side that is 0 gets its own default.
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
        // Replaces the whole component, so its Huffman table ids fall back to their defaults until
        // SetScanHeader.
        component = {.quantTable = ToTableId(reader.U8())};
    }
    if (!reader.Ok())
        return false;

    // Another size has another grid of macroblocks. With the same size the store must survive,
    // since a frame with a mask builds on it.
    if (size != m_size)
    {
        ForgetStore();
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
        // The high four bits choose the DC table, the low four the AC table: 0x11 is table 1 for
        // both.
        component.dcTable = ToTableId(selectors >> 4);
        component.acTable = ToTableId(selectors & 0x0F);
    }
    return reader.Ok();
}

// Must hold before DecodeScan, which reads these tables without a test. Cr's quantisation table is
// not asked for, because the output uses Cb's for both and the scan is kept as coefficients.
bool CQVMxPEGFrame::HasTables() const
{
    const auto hasHuffmanTables = [this](const TComponent& c) { return m_dcTables[c.dcTable] && m_acTables[c.acTable]; };
    return m_quantTables[m_components[0].quantTable] && m_quantTables[m_components[1].quantTable] &&
           std::ranges::all_of(m_components, hasHuffmanTables);
}

// At 640x480, a frame without a mask has 1200 macroblocks or 7200 blocks and so needs at least
// 1800 bytes. When a scan breaks off, the macroblocks read before that point stay in the store.
bool CQVMxPEGFrame::DecodeScan(ByteSpan scan)
{
    // Each block costs at least two bits, so a few forged bytes cannot make us allocate a large store.
    if (m_mask.empty() && GetMacroblockCount() * kComponentOfBlock.size() * 2 > scan.size() * 8)
        return false;
    // Null marks a macroblock that no frame has sent yet; m_uncoded counts them.
    if (m_store.size() != GetMacroblockCount())
    {
        m_store.assign(GetMacroblockCount(), nullptr);
        m_eighths.assign(m_store.size(), {});
        m_uncoded = m_store.size();
    }
    // Has to come before the loop, as Keep uses the weights made here.
    if (GetOutputTables() != m_eighthTables)
        RemakeEighths();

    // Cleared first, so that a scan that fails does not leave the one of an earlier frame to
    // TakePicture.
    m_ownScan.reset();
    huffman::ScanReader reader(scan);
    // The DC values are coded as differences from the block before of the same component, starting
    // from 0 in each scan.
    std::array<int, kComponents> predictors{};
    for (size_t index = 0; index < m_store.size(); ++index)
    {
        // A macroblock that is not sent takes no bits and leaves the predictors alone.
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
        // Called once all six blocks are read, so the store never gets half a macroblock.
        Keep(index, macroblock);
    }
    if (CodesAsTheOutput())
        m_ownScan = std::make_shared<const std::vector<uint8_t>>(scan.begin(), scan.end());
    return true;
}

// A use count of 1 means that the store alone holds the macroblock. It cannot rise meanwhile, as
// new references are made from the store by TakePicture, which must therefore not run at the same
// time as DecodeScan.
void CQVMxPEGFrame::Keep(size_t index, const TMacroblock& macroblock)
{
    std::shared_ptr<TMacroblock>& kept = m_store[index];
    if (!kept)
    {
        --m_uncoded;
        kept = TakeSpare();
    }
    else if (kept.use_count() > 1)
    {
        // A picture still reads this one, so it waits among the spares for reuse. The queue is
        // held to one spare for each macroblock; dropping the oldest gives up just our reference.
        m_spares.push_back(std::move(kept));
        if (m_spares.size() > m_store.size())
            m_spares.pop_front();
        kept = TakeSpare();
    }
    else
    {
        // The last picture that read it has let go: its release comes before our writing.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    *kept = macroblock;
    m_eighths[index] = CQVMxPEGPicture::ToEighth(macroblock, m_eighthWeights);
}

// The pictures go in the order that they came, so the oldest spare is the first to be free.
std::shared_ptr<CQVMxPEGFrame::TMacroblock> CQVMxPEGFrame::TakeSpare()
{
    // Looks at the oldest alone: if that is still in use, the later ones probably are too, and a
    // new one costs less than a search.
    if (m_spares.empty() || m_spares.front().use_count() > 1)
        return std::make_shared<TMacroblock>();
    std::atomic_thread_fence(std::memory_order_acquire);
    std::shared_ptr<TMacroblock> spare = std::move(m_spares.front());
    m_spares.pop_front();
    return spare;
}

std::pair<CQVMxPEGFrame::TQuantTable, CQVMxPEGFrame::TQuantTable> CQVMxPEGFrame::GetOutputTables() const
{
    return {*m_quantTables[m_components[0].quantTable], *m_quantTables[m_components[1].quantTable]};
}

// The output codes the coefficients that a picture keeps with the tables of the frame that it comes from.
void CQVMxPEGFrame::RemakeEighths()
{
    // The tables are stored with the weights made from them, so DecodeScan comes here again just
    // when they differ.
    m_eighthTables = GetOutputTables();
    m_eighthWeights = CQVMxPEGPicture::MakeEighthWeights(m_eighthTables.first, m_eighthTables.second);
    for (size_t index = 0; index < m_store.size(); ++index)
        if (m_store[index])
            m_eighths[index] = CQVMxPEGPicture::ToEighth(*m_store[index], m_eighthWeights);
}

bool CQVMxPEGFrame::CodesAsTheOutput() const
{
    const auto codesAs = [this](const TComponent& component, StandardTable table) {
        // Compares what the tables contain, not their ids: typical chrominance tables under id 2
        // pass here, though not in ReadsAsTheOutput.
        return m_dcStandard[component.dcTable] == table && m_acStandard[component.acTable] == table;
    };
    // A scan that leaves out macroblocks cannot stand for the whole picture.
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

// The output's file declares quantisation table 0 as Y's and table 1 as Cb's for both Cb and Cr, and the typical Huffman tables
// under ids 0 (Y) and 1 (Cb and Cr): after it, a frame that sends no tables of its own must find those that it would have found.
bool CQVMxPEGFrame::ReadsAsTheOutput() const
{
    const auto codesAs = [this](const TComponent& component, StandardTable table, int id) {
        return component.dcTable == id && component.acTable == id && m_dcStandard[static_cast<size_t>(id)] == table &&
               m_acStandard[static_cast<size_t>(id)] == table;
    };
    const auto& [luma, blue, red] = m_components;
    // Chroma may use table 0 as well: the output then declares the same values under 0 and 1, and
    // a later frame finds them under either.
    return HasHeader() && codesAs(luma, StandardTable::Luminance, 0) && codesAs(blue, StandardTable::Chrominance, 1) &&
           codesAs(red, StandardTable::Chrominance, 1) && luma.quantTable == 0 && blue.quantTable == red.quantTable &&
           blue.quantTable <= 1;
}

std::shared_ptr<const CQVMxPEGPicture> CQVMxPEGFrame::TakePicture() const
{
    // Copies pointers, not coefficients; the raised use counts are what makes Keep spare these
    // macroblocks. The scan is null unless the last one can be passed on unchanged.
    CQVMxPEGPicture::TContent content{.size = m_size,
                                      .luma = m_eighthTables.first,
                                      .chroma = m_eighthTables.second,
                                      .macroblocks = {m_store.begin(), m_store.end()},
                                      .eighths = m_eighths,
                                      .ownScan = m_ownScan};
    return std::make_shared<const CQVMxPEGPicture>(std::move(content));
}
