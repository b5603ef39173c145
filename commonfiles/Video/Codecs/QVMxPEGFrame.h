// The picture of an MxPEG stream: its tables, and the quantised coefficients of every macroblock, which last from frame to frame.
// Nothing is ever dequantised or transformed. It belongs to a CQVDecoderMXPEG and to the thread that feeds it; the pictures that
// it hands out share its macroblocks, and a macroblock that a frame changes is written in place only once no picture holds it;
// else the frame writes into a spare one, which the pictures of an earlier frame have let go of.
#pragma once

#include "Video/Codecs/QVMxPEGPicture.h"

#include <deque>

class CQVMxPEGFrame
{
public:
    void Reset(); // keeps the tables
    void StartFrame();

    // These take the payload of a segment, and answer false when it is short or makes no sense.
    [[nodiscard]] bool SetComment(ByteSpan payload);
    [[nodiscard]] bool SetQuantTables(ByteSpan payload);
    [[nodiscard]] bool SetHuffmanTables(ByteSpan payload);
    [[nodiscard]] bool SetFrameHeader(ByteSpan payload);
    [[nodiscard]] bool SetScanHeader(ByteSpan payload);

    uint64_t GetMxf() const { return m_mxf; }
    bool HasHeader() const { return m_componentCount == kComponents; }
    bool HasTables() const;
    bool HasWholeMask() const { return m_mask.empty() || m_mask.size() * 8 >= GetMacroblockCount(); }

    // Needs the three conditions above. At damage it stops, and the macroblocks from there on keep their past.
    [[nodiscard]] bool DecodeScan(ByteSpan scan);
    // Whether every macroblock has been coded by some frame since the reset or the last change of size: before that, a view
    // would show blocks that no frame has sent.
    bool IsWhole() const { return !m_store.empty() && m_uncoded == 0; }

    // Whether a frame that leaves its tables out reads the same after the output's file as after the frames before it: the
    // stream's tables and the components' choice of them are those that the file declares.
    bool ReadsAsTheOutput() const;

    // The picture as the last frame left it; needs IsWhole().
    std::shared_ptr<const CQVMxPEGPicture> TakePicture() const;

private:
    static constexpr int kComponents = 3;
    static constexpr int kTables = 4;

    struct TComponent
    {
        int quantTable = 0;
        int dcTable = 0;
        int acTable = 0;
    };

    using TMacroblock = CQVMxPEGPicture::TMacroblock;
    using TQuantTable = CQVMxPEGPicture::TQuantTable;

    // Which of the output's tables a table of the stream equals, byte for byte.
    enum class StandardTable
    {
        None,
        Luminance,
        Chrominance
    };

    bool CodesAsTheOutput() const;
    int GetColumns() const;
    int GetRows() const;
    size_t GetMacroblockCount() const { return static_cast<size_t>(GetColumns()) * GetRows(); }
    bool IsPresent(size_t macroblock) const { return m_mask.empty() || m_mask[macroblock / 8] & 0x80 >> macroblock % 8; }
    TComponent& GetComponent(uint8_t identifier);
    void Keep(size_t index, const TMacroblock& macroblock);
    std::shared_ptr<TMacroblock> TakeSpare();
    void ForgetStore();
    std::pair<TQuantTable, TQuantTable> GetOutputTables() const; // needs HasTables()
    void RemakeEighths();

    uint64_t m_mxf = 0;
    TImageSize m_size;
    int m_componentCount = 0;
    std::array<TComponent, kComponents> m_components;
    std::array<std::optional<TQuantTable>, kTables> m_quantTables;
    std::array<std::optional<huffman::DecodingTable>, kTables> m_dcTables;
    std::array<std::optional<huffman::DecodingTable>, kTables> m_acTables;
    std::array<StandardTable, kTables> m_dcStandard{};
    std::array<StandardTable, kTables> m_acStandard{};
    std::vector<uint8_t> m_mask;
    std::vector<std::shared_ptr<TMacroblock>> m_store;    // null for a macroblock that no frame has coded
    std::deque<std::shared_ptr<TMacroblock>> m_spares;    // the ones that frames replaced, oldest first; no more than the store
    std::vector<CQVMxPEGPicture::TEighth> m_eighths;      // beside the store
    std::pair<TQuantTable, TQuantTable> m_eighthTables{}; // the output's, with which they were made
    CQVMxPEGPicture::TEighthWeights m_eighthWeights;
    size_t m_uncoded = 0;

    // The scan of the last frame when it sent every macroblock with the output's tables and quantisation: coding the store again
    // would give the same coefficients, so the whole picture takes it as it is. Null otherwise.
    std::shared_ptr<const std::vector<uint8_t>> m_ownScan;
};
