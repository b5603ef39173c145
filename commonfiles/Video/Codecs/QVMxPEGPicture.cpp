#include "Video/Codecs/QVMxPEGPicture.h"

#include "Video/Codecs/Ffmpeg.h"
#include "Video/Codecs/JpegMarkers.h"
#include "Video/QVJpeg.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

constexpr std::array kComponentOfBlock{0, 0, 0, 0, 1, 2};
constexpr size_t kComponents = 3;

void AppendSegment(std::vector<uint8_t>& file, jpeg::Marker marker, std::initializer_list<uint8_t> head, ByteSpan body = {})
{
    const size_t length = jpeg::kLengthSize + head.size() + body.size();
    for (const size_t byte : {size_t{jpeg::kPrefix}, size_t{marker}, length >> 8, length})
        file.push_back(static_cast<uint8_t>(byte));
    std::ranges::copy(head, std::back_inserter(file));
    std::ranges::copy(body, std::back_inserter(file));
}

constexpr int kWeightBits = 16;

uint8_t ToPixel(int value)
{
    return static_cast<uint8_t>(std::clamp(value + 128, 0, 255));
}

// The mean of an 8 x 8 block's pixels over a half of a side is a sum of its coefficients of frequency 0 and of the odd ones, the
// even ones averaging out. The weight of a frequency on the first half; the second half's is the same for 0 and opposite for the
// odd ones.
double GetHalfWeight(int frequency)
{
    double sum = 0;
    for (int n = 0; n < 4; ++n)
        sum += std::cos((2 * n + 1) * frequency * std::numbers::pi / 16);
    return (frequency == 0 ? std::numbers::sqrt2 / 2 : 1.0) / 2 * sum / 4;
}

// The 25 coefficients that count for the quarters of a block, by their frequencies across and down, grouped by whether each is
// odd: the sign that they take in each quarter then depends on the group only.
struct QuarterTerm
{
    int across;
    int down;
};

constexpr std::array<QuarterTerm, CQVMxPEGPicture::kQuarterTerms> kTerms{{
    {0, 0},                                                         // even both ways
    {1, 0}, {3, 0}, {5, 0}, {7, 0},                                 // odd across
    {0, 1}, {0, 3}, {0, 5}, {0, 7},                                 // odd down
    {1, 1}, {3, 1}, {5, 1}, {7, 1}, {1, 3}, {3, 3}, {5, 3}, {7, 3}, // odd both ways
    {1, 5}, {3, 5}, {5, 5}, {7, 5}, {1, 7}, {3, 7}, {5, 7}, {7, 7},
}};
constexpr std::array<size_t, 5> kGroupEnds{0, 1, 5, 9, CQVMxPEGPicture::kQuarterTerms};

constexpr std::array<uint8_t, 64> kZigZagOfNatural{0,  1,  5,  6,  14, 15, 27, 28, 2,  4,  7,  13, 16, 26, 29, 42,
                                                   3,  8,  12, 17, 25, 30, 41, 43, 9,  11, 18, 24, 31, 40, 44, 53,
                                                   10, 19, 23, 32, 39, 45, 52, 54, 20, 22, 33, 38, 46, 51, 55, 60,
                                                   21, 34, 37, 47, 50, 56, 59, 61, 35, 36, 48, 49, 57, 58, 62, 63};

constexpr std::array<uint8_t, CQVMxPEGPicture::kQuarterTerms> kQuarterZigZag = [] {
    std::array<uint8_t, CQVMxPEGPicture::kQuarterTerms> places{};
    for (size_t term = 0; term < places.size(); ++term)
        places[term] = kZigZagOfNatural[static_cast<size_t>(kTerms[term].down * 8 + kTerms[term].across)];
    return places;
}();

// Its four quarters, left to right, top to bottom, less 128.
std::array<int, 4> AverageQuarters(const huffman::Block& block, const CQVMxPEGPicture::TEighthWeights& weights)
{
    std::array<int64_t, 4> groups{};
    for (size_t group = 0; group < groups.size(); ++group)
        for (size_t term = kGroupEnds[group]; term < kGroupEnds[group + 1]; ++term)
            groups[group] += int64_t{block[kQuarterZigZag[term]]} * weights.chroma[term];
    const auto [even, across, down, both] = groups;
    constexpr int64_t kHalf = int64_t{1} << (kWeightBits - 1);
    const auto round = [](int64_t value) { return static_cast<int>((value + kHalf) >> kWeightBits); };
    return {round(even + across + down + both), round(even - across + down - both), round(even + across - down - both),
            round(even - across - down + both)};
}

int DivideUp(int value, int shift)
{
    return (value + (1 << shift) - 1) >> shift;
}

} // namespace

int CQVMxPEGPicture::CountMacroblocks(int pixels)
{
    return (pixels + kMacroblockSide - 1) / kMacroblockSide;
}

auto CQVMxPEGPicture::MakeEighthWeights(const TQuantTable& luma, const TQuantTable& chroma) -> TEighthWeights
{
    TEighthWeights weights{.luma = luma[0]};
    for (size_t term = 0; term < kQuarterTerms; ++term)
    {
        const double weight = GetHalfWeight(kTerms[term].across) * GetHalfWeight(kTerms[term].down);
        weights.chroma[term] = static_cast<int32_t>(std::lround(weight * chroma[kQuarterZigZag[term]] * (1 << kWeightBits)));
    }
    return weights;
}

// The luma is rounded as a JPEG decoder's transform at an eighth rounds it.
auto CQVMxPEGPicture::ToEighth(const TMacroblock& macroblock, const TEighthWeights& weights) -> TEighth
{
    TEighth eighth{};
    for (size_t block = 0; block < 4; ++block)
        eighth[block] = ToPixel((macroblock[block][0] * weights.luma + 4) >> 3);
    for (size_t block = 4; block < kBlocks; ++block)
    {
        const std::array<int, 4> quarters = AverageQuarters(macroblock[block], weights);
        for (size_t quarter = 0; quarter < quarters.size(); ++quarter)
            eighth[4 + (block - 4) * 4 + quarter] = ToPixel(quarters[quarter]);
    }
    return eighth;
}

CQVMxPEGPicture::CQVMxPEGPicture(TContent content) : m_content(std::move(content)) {}

CQVMxPEGPicture::~CQVMxPEGPicture() = default;

int CQVMxPEGPicture::GetColumns() const
{
    return CountMacroblocks(m_content.size.width);
}

int CQVMxPEGPicture::GetRows() const
{
    return CountMacroblocks(m_content.size.height);
}

ByteSpan CQVMxPEGPicture::GetFile() const
{
    std::call_once(m_fileMade, [this] { WriteView({0, 0, 1, 1}, m_file); });
    return m_file;
}

std::shared_ptr<const CQVJpeg> CQVMxPEGPicture::GetJpeg() const
{
    std::call_once(m_jpegLoaded, [this] {
        auto jpeg = std::make_shared<CQVJpeg>();
        if (jpeg->Load(GetFile()))
            m_jpeg = std::move(jpeg);
    });
    return m_jpeg;
}

std::shared_ptr<const AVFrame> CQVMxPEGPicture::GetEighth() const
{
    std::call_once(m_eighthMade, [this] { m_eighth = MakeEighth(); });
    return m_eighth;
}

// A macroblock is two by two pixels of an eighth, in each plane.
std::shared_ptr<const AVFrame> CQVMxPEGPicture::MakeEighth() const
{
    constexpr int kEighth = 3;
    const int width = DivideUp(m_content.size.width, kEighth);
    const int height = DivideUp(m_content.size.height, kEighth);
    av::Owned<AVFrame> frame = av::MakePicture(AV_PIX_FMT_YUVJ444P, width, height);
    if (!frame || m_content.eighths.size() != static_cast<size_t>(GetColumns()) * GetRows())
        return nullptr;
    frame->color_range = AVCOL_RANGE_JPEG;

    const size_t columns = static_cast<size_t>(GetColumns());
    for (int y = 0; y < height; ++y)
    {
        const TEighth* macroblocks = &m_content.eighths[static_cast<size_t>(y / 2) * columns];
        for (size_t plane = 0; plane < kComponents; ++plane)
        {
            uint8_t* row = frame->data[plane] + ptrdiff_t{y} * frame->linesize[plane];
            for (int x = 0; x < width; ++x)
                row[x] = macroblocks[x / 2][plane * 4 + static_cast<size_t>(y % 2 * 2 + x % 2)];
        }
    }
    return frame;
}

// A view's edges lie on the boundaries between macroblocks that split the grid as its sensors share it: the halves of the rows,
// and the halves of the columns, each cut in two again. Where the grid does not split evenly a view is a macroblock larger or
// smaller than its neighbour, so that every macroblock lies in exactly one view; one at the picture's right or bottom edge ends
// there.
auto CQVMxPEGPicture::GetViewBounds(const TView& view) const -> TViewBounds
{
    const int columns = GetColumns();
    const int rows = GetRows();
    const auto columnAt = [columns](int quarters) {
        return quarters >= 4 ? columns : quarters / 2 * (columns / 2) + quarters % 2 * (columns / 4);
    };
    const auto rowAt = [rows](int halves) { return halves >= 2 ? rows : halves * (rows / 2); };
    const int left = columnAt(view.leftQuarters);
    const int top = rowAt(view.topHalves);
    const int right = columnAt(view.leftQuarters + 4 / view.widthDivisor);
    const int bottom = rowAt(view.topHalves + 2 / view.heightDivisor);
    const auto pixels = [](int from, int to, int limit) {
        return std::max(std::min(to * kMacroblockSide, limit) - from * kMacroblockSide, 0);
    };
    return {left, top, {pixels(left, right, m_content.size.width), pixels(top, bottom, m_content.size.height)}};
}

// A view that holds no macroblock, of a picture too small for its mosaic, is no file.
void CQVMxPEGPicture::WriteView(const TView& view, std::vector<uint8_t>& file) const
{
    static const std::array<huffman::EncodingTable, 2> dcTables{huffman::EncodingTable(huffman::kLuminanceDc),
                                                                huffman::EncodingTable(huffman::kChrominanceDc)};
    static const std::array<huffman::EncodingTable, 2> acTables{huffman::EncodingTable(huffman::kLuminanceAc),
                                                                huffman::EncodingTable(huffman::kChrominanceAc)};
    const TViewBounds bounds = GetViewBounds(view);
    const TImageSize size = bounds.size;
    file.clear();
    if (size.width <= 0 || size.height <= 0)
        return;
    WriteHeader(size, file);
    if (size == m_content.size && m_content.ownScan)
    {
        file.insert(file.end(), m_content.ownScan->begin(), m_content.ownScan->end());
        std::ranges::copy(jpeg::kEndOfImageBytes, std::back_inserter(file));
        return;
    }

    const int columns = GetColumns();
    huffman::ScanWriter writer(file);
    std::array<int, kComponents> predictors{};
    for (int row = bounds.top; row < bounds.top + CountMacroblocks(size.height); ++row)
    {
        const auto macroblocks =
            std::span(m_content.macroblocks)
                .subspan(static_cast<size_t>(row * columns + bounds.left), static_cast<size_t>(CountMacroblocks(size.width)));
        for (const auto& macroblock : macroblocks)
        {
            for (size_t block = 0; block < macroblock->size(); ++block)
            {
                const int slot = kComponentOfBlock[block];
                writer.WriteBlock((*macroblock)[block], dcTables[slot != 0], acTables[slot != 0], predictors[slot]);
            }
        }
    }
    writer.Finish();
    std::ranges::copy(jpeg::kEndOfImageBytes, std::back_inserter(file));
}

void CQVMxPEGPicture::WriteHeader(TImageSize size, std::vector<uint8_t>& file) const
{
    const auto high = [](int value) { return static_cast<uint8_t>(value >> 8); };
    const auto low = [](int value) { return static_cast<uint8_t>(value); };

    file.assign(jpeg::kStartOfImageBytes.begin(), jpeg::kStartOfImageBytes.end());
    AppendSegment(file, jpeg::kApp0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    AppendSegment(file, jpeg::kQuantTables, {0}, m_content.luma);
    AppendSegment(file, jpeg::kQuantTables, {1}, m_content.chroma);
    AppendSegment(
        file, jpeg::kBaselineFrame,
        {8, high(size.height), low(size.height), high(size.width), low(size.width), 3, 1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1});
    AppendSegment(file, jpeg::kHuffmanTables, {0x00}, huffman::kLuminanceDc);
    AppendSegment(file, jpeg::kHuffmanTables, {0x10}, huffman::kLuminanceAc);
    AppendSegment(file, jpeg::kHuffmanTables, {0x01}, huffman::kChrominanceDc);
    AppendSegment(file, jpeg::kHuffmanTables, {0x11}, huffman::kChrominanceAc);
    AppendSegment(file, jpeg::kStartOfScan, {3, 1, 0x00, 2, 0x11, 3, 0x11, 0, 63, 0});
}
