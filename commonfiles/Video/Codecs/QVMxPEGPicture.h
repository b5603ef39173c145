// One picture of an MxPEG stream, as its decoder held it after a frame: the quantised coefficients of every macroblock, which it
// shares with the decoder and with the pictures before it for the macroblocks that no frame has changed since. Nothing is coded
// until a reader asks, and then once: the whole picture as a baseline JPEG file, or a part of it as a file of its own. Its
// picture at an eighth is kept made, from the few coefficients that it needs of each macroblock.
// CQVMxPEGFrame makes it; it never changes after, so any number of threads may read it. What it makes for readers is made under
// a once_flag each.
#pragma once

#include "System/Buffer/Bytes.h"
#include "Video/Codecs/JpegHuffman.h"
#include "Video/QVBitmap.h"

#include <memory>
#include <mutex>

struct AVFrame;
class CQVJpeg;

class CQVMxPEGPicture
{
public:
    // A part of the picture, as a JPEG file of its own: it starts after so many quarters of the width and halves of the height,
    // and spans a share of each, both counted in macroblocks.
    struct TView
    {
        int leftQuarters;
        int topHalves;
        int widthDivisor;
        int heightDivisor;
    };

    static constexpr size_t kBlocks = 6; // four of Y, then Cb and Cr
    using TMacroblock = std::array<huffman::Block, kBlocks>;
    // A macroblock at an eighth: the mean of each of its four luma blocks, and of each quarter of its two chroma blocks, in the
    // order of the blocks, each left to right, top to bottom.
    using TEighth = std::array<uint8_t, 12>;
    using TQuantTable = std::array<uint8_t, 64>; // in zig-zag order

    struct TContent
    {
        TImageSize size;
        TQuantTable luma{};                                          // the output's table 0
        TQuantTable chroma{};                                        // and its table 1, for both Cb and Cr
        std::vector<std::shared_ptr<const TMacroblock>> macroblocks; // in raster order, none null
        std::vector<TEighth> eighths;                                // beside them
        // The frame's own scan, when coding the macroblocks again would give its very bytes. Null otherwise.
        std::shared_ptr<const std::vector<uint8_t>> ownScan;
    };

    static constexpr int kMacroblockSide = 16;
    static int CountMacroblocks(int pixels);
    // What a macroblock's eighth takes of the quantisation, in fixed point, made once for the tables of the output.
    static constexpr size_t kQuarterTerms = 25;
    struct TEighthWeights
    {
        int luma = 0;
        std::array<int32_t, kQuarterTerms> chroma{};
    };
    static TEighthWeights MakeEighthWeights(const TQuantTable& luma, const TQuantTable& chroma);
    static TEighth ToEighth(const TMacroblock& macroblock, const TEighthWeights& weights);

    explicit CQVMxPEGPicture(TContent content);
    ~CQVMxPEGPicture();
    CQVMxPEGPicture(const CQVMxPEGPicture&) = delete;
    CQVMxPEGPicture& operator=(const CQVMxPEGPicture&) = delete;

    TImageSize GetSize() const { return m_content.size; }

    // The whole picture as a JPEG file, the same bytes as WriteView gives for the whole view.
    ByteSpan GetFile() const;
    std::shared_ptr<const CQVJpeg> GetJpeg() const; // that file loaded; null if it does not load

    // The picture at an eighth of its size, rounded up, each pixel the mean of the 8 x 8 that it stands for, in 4:4:4 at full
    // range. Null on failure.
    std::shared_ptr<const AVFrame> GetEighth() const;

    void WriteView(const TView& view, std::vector<uint8_t>& file) const; // empties `file` for a view that holds nothing

private:
    // Where a view begins in the grid of macroblocks, and its size in pixels, which is 0 across when it holds none.
    struct TViewBounds
    {
        int left = 0;
        int top = 0;
        TImageSize size;
    };
    TViewBounds GetViewBounds(const TView& view) const;

    int GetColumns() const;
    int GetRows() const;
    void WriteHeader(TImageSize size, std::vector<uint8_t>& file) const;
    std::shared_ptr<const AVFrame> MakeEighth() const;

    const TContent m_content;

    mutable std::once_flag m_fileMade;
    mutable std::vector<uint8_t> m_file;
    mutable std::once_flag m_jpegLoaded;
    mutable std::shared_ptr<const CQVJpeg> m_jpeg;
    mutable std::once_flag m_eighthMade;
    mutable std::shared_ptr<const AVFrame> m_eighth;
};
