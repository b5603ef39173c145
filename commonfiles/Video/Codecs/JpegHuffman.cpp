/*
 * Translates between the entropy-coded bytes of a JPEG scan and blocks of 64 coefficients, one
 * block per call, through a 64-bit register that reader and writer each keep between blocks. A
 * table in DHT form is first turned into a decoding or an encoding table, and both number their
 * codes by the same walk. Reading and skipping a block share one routine, so they take the same
 * bits. The DC predictor belongs to the caller, who passes it from block to block. A writer must
 * be finished after its last block, or up to seven bits stay in its register.
 */
#include "Video/Codecs/JpegHuffman.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <numeric>

namespace huffman
{
namespace
{

constexpr uint8_t kLuminanceDcBytes[] = {0x00, 0x01, 0x05, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00,
                                         0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B};
constexpr uint8_t kChrominanceDcBytes[] = {0x00, 0x03, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00,
                                           0x00, 0x00, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B};
constexpr uint8_t kLuminanceAcBytes[] = {
    0x00, 0x02, 0x01, 0x03, 0x03, 0x02, 0x04, 0x03, 0x05, 0x05, 0x04, 0x04, 0x00, 0x00, 0x01, 0x7D, 0x01, 0x02, 0x03, 0x00,
    0x04, 0x11, 0x05, 0x12, 0x21, 0x31, 0x41, 0x06, 0x13, 0x51, 0x61, 0x07, 0x22, 0x71, 0x14, 0x32, 0x81, 0x91, 0xA1, 0x08,
    0x23, 0x42, 0xB1, 0xC1, 0x15, 0x52, 0xD1, 0xF0, 0x24, 0x33, 0x62, 0x72, 0x82, 0x09, 0x0A, 0x16, 0x17, 0x18, 0x19, 0x1A,
    0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49,
    0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74, 0x75,
    0x76, 0x77, 0x78, 0x79, 0x7A, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98,
    0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA,
    0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA, 0xE1, 0xE2,
    0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA};
constexpr uint8_t kChrominanceAcBytes[] = {
    0x00, 0x02, 0x01, 0x02, 0x04, 0x04, 0x03, 0x04, 0x07, 0x05, 0x04, 0x04, 0x00, 0x01, 0x02, 0x77, 0x00, 0x01, 0x02, 0x03,
    0x11, 0x04, 0x05, 0x21, 0x31, 0x06, 0x12, 0x41, 0x51, 0x07, 0x61, 0x71, 0x13, 0x22, 0x32, 0x81, 0x08, 0x14, 0x42, 0x91,
    0xA1, 0xB1, 0xC1, 0x09, 0x23, 0x33, 0x52, 0xF0, 0x15, 0x62, 0x72, 0xD1, 0x0A, 0x16, 0x24, 0x34, 0xE1, 0x25, 0xF1, 0x17,
    0x18, 0x19, 0x1A, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x35, 0x36, 0x37, 0x38, 0x39, 0x3A, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48,
    0x49, 0x4A, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0x6A, 0x73, 0x74,
    0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0x9A, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8,
    0xB9, 0xBA, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDA,
    0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA};

constexpr int kEndOfBlock = 0x00;
constexpr int kSixteenZeros = 0xF0;
// Enough for the widest step between two kept DC values: 1023 - (-1024) = 2047 takes 11 bits.
constexpr int kMaxDcBits = 11;
constexpr int kMaxCoefficient = 1023;

// Calls visit(length, code, symbol index) for every code in order. False when the codes of some length do not fit in it.
template <class Visit>
bool ForEachCode(TableBytes bytes, Visit visit)
{
    // Codes of one length are consecutive, and the next length goes on from the following code
    // with a 0 appended. One code of length 2 and two of length 3 thus become 00, then 010 and
    // 011.
    int code = 0;
    int index = 0;
    for (int length = 1; length <= static_cast<int>(kCodeLengths); ++length, code <<= 1)
    {
        const int count = bytes[length - 1];
        // Tested before the visits, so a visitor only sees codes below 1 << length and may use
        // them as indices.
        if (code + count > 1 << length)
            return false;
        for (int i = 0; i < count; ++i)
            visit(length, code++, index++);
    }
    return true;
}

} // namespace

// Initialised at compile time, so static initialisers in other files can use these tables whatever
// order they run in.
constinit const TableBytes kLuminanceDc{kLuminanceDcBytes};
constinit const TableBytes kLuminanceAc{kLuminanceAcBytes};
constinit const TableBytes kChrominanceDc{kChrominanceDcBytes};
constinit const TableBytes kChrominanceAc{kChrominanceAcBytes};

std::optional<DecodingTable> DecodingTable::Make(TableBytes bytes)
{
    if (bytes.size() < kCodeLengths)
        return std::nullopt;
    DecodingTable table;
    const TableBytes symbols = bytes.subspan(kCodeLengths);
    // The counts must add up to exactly the symbols that follow them, and those must fit
    // m_symbols; the copy and the lookups below rely on both.
    if (symbols.size() != std::accumulate(bytes.begin(), symbols.begin(), size_t{0}) || symbols.size() > table.m_symbols.size())
        return std::nullopt;
    std::ranges::copy(symbols, table.m_symbols.begin());

    const bool valid = ForEachCode(bytes, [&](int length, int code, int index) {
        table.m_codeEnd[length] = code + 1;
        table.m_symbolOffset[length] = index - code;
        // A short code fills every entry that begins with it. With 9 index bits, code 010 of
        // length 3 leaves 6 spare bits and takes the 64 entries from 2 << 6 = 128 to 191.
        if (const int spare = kShortBits - length; spare >= 0)
            std::fill_n(table.m_shortCodes.begin() + (code << spare), 1 << spare,
                        Code{static_cast<uint8_t>(length), symbols[index]});
    });
    return valid ? std::optional(table) : std::nullopt;
}

// Expects the next bits right-aligned in 16, with nothing above them. The first 9 settle a short
// code in one lookup; an entry of length 0 means a longer code or none.
DecodingTable::Code DecodingTable::Find(uint32_t next16Bits) const
{
    if (const Code code = m_shortCodes[next16Bits >> (kCodeLengths - kShortBits)]; code.length != 0)
        return code;
    for (uint8_t length = kShortBits + 1; length <= kCodeLengths; ++length)
    {
        // Longer codes start at or above the end of the shorter ones, so the first length whose
        // end lies above the prefix is the right one. A length without codes keeps the end 0 and
        // never matches.
        const auto code = static_cast<int32_t>(next16Bits >> (kCodeLengths - length));
        if (code < m_codeEnd[length])
            return {length, m_symbols[code + m_symbolOffset[length]]};
    }
    return {};
}

// Stops at the first marker. Beyond it the reader sees zeros, and the count of bits goes negative.
void ScanReader::Refill()
{
    // At 56 bits there is still room for one whole byte. The count can only be negative once the
    // scan is used up, so the shift below stays between 0 and 56.
    while (m_count <= 56 && m_position < m_scan.size())
    {
        const uint8_t byte = m_scan[m_position++];
        // A 0xFF in the data is followed by a stuffed 0, which is swallowed here. Any other
        // follower is a marker, and a 0xFF as the last byte ends the data too.
        if (byte == 0xFF && (m_position == m_scan.size() || m_scan[m_position++] != 0))
        {
            // Moving to the end keeps later refills from reading past the marker and leaves
            // nothing behind it to count as unread.
            m_position = m_scan.size();
            return;
        }
        m_bits |= uint64_t{byte} << (56 - m_count);
        m_count += 8;
    }
}

// Loads enough bits for the symbol and the value that follows it. -1 for a code that the table does not hold.
int ScanReader::ReadSymbol(const DecodingTable& table)
{
    // A code takes at most 16 bits and its value at most 15, so 32 cover both and ReadValue needs
    // no refill.
    if (m_count < 32)
        Refill();
    const DecodingTable::Code code = table.Find(static_cast<uint32_t>(m_bits >> 48));
    m_bits <<= code.length;
    m_count -= code.length;
    return code.length == 0 ? -1 : code.symbol;
}

// Takes up to 15 bits, which ReadSymbol has loaded. A leading 1 marks a positive value, a leading
// 0 a negative one: 101 is 5, and 010 is 2 - 8 + 1 = -5. Zero bits return early, since a shift by
// 64 is undefined.
int ScanReader::ReadValue(int bits)
{
    if (bits == 0)
        return 0;
    const auto value = static_cast<int>(m_bits >> (64 - bits));
    m_bits <<= bits;
    m_count -= bits;
    return value >> (bits - 1) ? value : value - (1 << bits) + 1;
}

// A reader who only skips the block keeps nothing of it, and no predictor.
template <bool kKeeps>
bool ScanReader::WalkBlock(Block* block, const DecodingTable& dc, const DecodingTable& ac, int* predictor)
{
    const int dcBits = ReadSymbol(dc);
    // Also bounds what ReadValue takes, as a damaged table may name any symbol up to 255.
    if (dcBits < 0 || dcBits > kMaxDcBits)
        return false;
    const int difference = ReadValue(dcBits);
    if constexpr (kKeeps)
    {
        *predictor = std::clamp(*predictor + difference, -kMaxCoefficient - 1, kMaxCoefficient);
        block->fill(0);
        (*block)[0] = static_cast<int16_t>(*predictor);
    }
    for (size_t i = 1; i < std::tuple_size_v<Block>; ++i)
    {
        const int symbol = ReadSymbol(ac);
        if (symbol < 0)
            return false;
        // Any symbol without value bits ends the block, except the one for sixteen zeros.
        if ((symbol & 0x0F) == 0 && symbol != kSixteenZeros)
            break;
        // The high half counts the zeros before the value: at i = 1, symbol 0x23 puts a 3-bit
        // value at index 3. For sixteen zeros, i moves on by 15 and the value of no bits is itself
        // the last zero.
        i += symbol >> 4;
        if (i >= std::tuple_size_v<Block>)
            return false;
        const int value = ReadValue(symbol & 0x0F);
        if constexpr (kKeeps)
            (*block)[i] = static_cast<int16_t>(std::clamp(value, -kMaxCoefficient, kMaxCoefficient));
    }
    // Past the end the register supplies zeros, which may decode as valid codes, so only the count
    // shows that the block was cut short.
    return m_count >= 0;
}

// After a false, the block may be partly filled and the predictor already moved.
bool ScanReader::ReadBlock(Block& block, const DecodingTable& dc, const DecodingTable& ac, int& predictor)
{
    return WalkBlock<true>(&block, dc, ac, &predictor);
}

bool ScanReader::SkipBlock(const DecodingTable& dc, const DecodingTable& ac)
{
    return WalkBlock<false>(nullptr, dc, ac, nullptr);
}

// Loaded but unused bits count by whole bytes, so up to 7 bits of padding add nothing.
size_t ScanReader::GetUnreadBytes() const
{
    return m_scan.size() - m_position + static_cast<size_t>(std::max(m_count, 0) / 8);
}

// The table must hold 16 counts and as many symbols as they add up to. Symbols without a code keep
// length 0.
EncodingTable::EncodingTable(TableBytes bytes)
{
    ForEachCode(bytes, [&](int length, int code, int index) {
        m_codes[bytes[kCodeLengths + index]] = {static_cast<uint16_t>(code), static_cast<uint8_t>(length)};
    });
}

// `bits` must be clear above `count`. Fewer than 8 bits wait between calls, and bits already
// written are simply shifted out of the register.
void ScanWriter::WriteBits(uint32_t bits, int count)
{
    m_bits = m_bits << count | bits;
    for (m_count += count; m_count >= 8; m_count -= 8)
    {
        const auto byte = static_cast<uint8_t>(m_bits >> (m_count - 8));
        m_output->push_back(byte);
        // The stuffed 0 tells a data byte from the start of a marker; Refill drops it again.
        if (byte == 0xFF)
            m_output->push_back(0);
    }
}

// The inverse of ReadValue: -5 has 3 bits and is written as the low three of -6, 010. The run must
// be below 16 to fit the symbol's high half.
void ScanWriter::WriteValue(const EncodingTable& table, int zeroRun, int value)
{
    const auto bits = static_cast<int>(std::bit_width(static_cast<unsigned>(std::abs(value))));
    const uint32_t mantissa = static_cast<uint32_t>(value < 0 ? value - 1 : value) & ((1u << bits) - 1);
    const EncodingTable::Code code = table[zeroRun << 4 | bits];
    WriteBits(uint32_t{code.bits} << bits | mantissa, code.length + bits);
}

void ScanWriter::WriteBlock(const Block& block, const EncodingTable& dc, const EncodingTable& ac, int& predictor)
{
    WriteValue(dc, 0, block[0] - predictor);
    predictor = block[0];

    int zeroRun = 0;
    for (const int value : std::span(block).subspan<1>())
    {
        if (value == 0)
        {
            ++zeroRun;
            continue;
        }
        // Long runs are written only once a nonzero value follows. After 35 zeros, a 5 takes two
        // codes for sixteen zeros and then symbol 0x33.
        for (; zeroRun >= 16; zeroRun -= 16)
            WriteBits(ac[kSixteenZeros].bits, ac[kSixteenZeros].length);
        WriteValue(ac, zeroRun, value);
        zeroRun = 0;
    }
    // A block whose last coefficient is nonzero gets no end code, because the reader stops by
    // itself after 64.
    if (zeroRun > 0)
        WriteBits(ac[kEndOfBlock].bits, ac[kEndOfBlock].length);
}

void ScanWriter::Finish()
{
    // With 3 bits waiting, 5 ones are added; with none, nothing is written.
    const int missing = (8 - m_count) % 8;
    WriteBits((1u << missing) - 1, missing);
}

} // namespace huffman
