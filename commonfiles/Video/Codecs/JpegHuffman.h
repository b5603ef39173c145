// Huffman coding of single 8 x 8 blocks of a baseline JPEG scan (ISO/IEC 10918-1, F.1.2 and F.2.2), which no JPEG library
// exposes. Coefficients stay quantised and in zig-zag order. Plain values, for one thread at a time.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace huffman
{

using Block = std::array<int16_t, 64>;

// A table in the form of a DHT segment: 16 counts of codes by length, then the symbols.
using TableBytes = std::span<const uint8_t>;
inline constexpr size_t kCodeLengths = 16;

// The typical tables of Annex K.3.
extern const TableBytes kLuminanceDc, kLuminanceAc, kChrominanceDc, kChrominanceAc;

class DecodingTable
{
public:
    struct Code
    {
        uint8_t length = 0; // 0: no such code
        uint8_t symbol = 0;
    };

    // Nothing when the counts do not match the symbols or describe no prefix code.
    static std::optional<DecodingTable> Make(TableBytes bytes);

    Code Find(uint32_t next16Bits) const;

private:
    static constexpr int kShortBits = 9;

    std::array<Code, 1 << kShortBits> m_shortCodes{};
    std::array<int32_t, kCodeLengths + 1> m_codeEnd{};      // by length: one more than the last code
    std::array<int32_t, kCodeLengths + 1> m_symbolOffset{}; // by length: index of a code's symbol, less the code
    std::array<uint8_t, 256> m_symbols{};
};

class ScanReader
{
public:
    explicit ScanReader(std::span<const uint8_t> scan) : m_scan(scan) {}

    // False when the scan is damaged or ends inside the block. Values are kept in the range that the typical tables can code.
    [[nodiscard]] bool ReadBlock(Block& block, const DecodingTable& dc, const DecodingTable& ac, int& predictor);
    // The same for a reader who only wants to know where the block ends.
    [[nodiscard]] bool SkipBlock(const DecodingTable& dc, const DecodingTable& ac);
    // Whole bytes of the scan that no block has taken yet, to its end or to the first marker in it.
    size_t GetUnreadBytes() const;

private:
    template <bool kKeeps>
    bool WalkBlock(Block* block, const DecodingTable& dc, const DecodingTable& ac, int* predictor);
    void Refill();
    int ReadSymbol(const DecodingTable& table);
    int ReadValue(int bits);

    std::span<const uint8_t> m_scan;
    size_t m_position = 0;
    uint64_t m_bits = 0; // the next bit is the highest
    int m_count = 0;     // negative once more bits were taken than the scan holds
};

class EncodingTable
{
public:
    struct Code
    {
        uint16_t bits = 0;
        uint8_t length = 0;
    };

    explicit EncodingTable(TableBytes bytes);
    Code operator[](int symbol) const { return m_codes[symbol]; }

private:
    std::array<Code, 256> m_codes{};
};

class ScanWriter
{
public:
    explicit ScanWriter(std::vector<uint8_t>& output) : m_output(&output) {}

    void WriteBlock(const Block& block, const EncodingTable& dc, const EncodingTable& ac, int& predictor);
    void Finish(); // completes the last byte with 1-bits

private:
    void WriteBits(uint32_t bits, int count);
    void WriteValue(const EncodingTable& table, int zeroRun, int value);

    std::vector<uint8_t>* m_output;
    uint64_t m_bits = 0;
    int m_count = 0;
};

} // namespace huffman
