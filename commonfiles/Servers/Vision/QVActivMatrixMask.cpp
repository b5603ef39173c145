/*
 * Converts the activity cells between a client's packed bits, one byte per cell in memory, and
 * rectangles of the frame.
 */
#include "Servers/Vision/QVActivMatrixMask.h"

#include "System/Values/QVMask.h"

#include <cmath>

void CQVActivMatrixMask::Clear()
{
    m_grid.fill(0);
}

void CQVActivMatrixMask::Unpack(ByteSpan packed)
{
    Clear();
    for (int column = 0; column < kColumns; ++column)
    {
        for (int row = 0; row < kRows; ++row)
        {
            // Column 9 of row 0 is bit 1 of byte 30.
            const size_t byte = static_cast<size_t>(column / 8 * kRows + row);
            SetActive(column, row, byte < packed.size() && (packed[byte] >> (column % 8) & 1) != 0);
        }
    }
}

std::array<uint8_t, CQVActivMatrixMask::kPackedSize> CQVActivMatrixMask::Pack() const
{
    std::array<uint8_t, kPackedSize> packed{};
    for (int column = 0; column < kColumns; ++column)
    {
        for (int row = 0; row < kRows; ++row)
        {
            if (IsActive(column, row))
                packed[static_cast<size_t>(column / 8 * kRows + (kRows - 1 - row))] |= static_cast<uint8_t>(1 << (column % 8));
        }
    }
    return packed;
}

void CQVActivMatrixMask::ToMask(CQVMask& mask) const
{
    constexpr double kUnits = CQVMask::kUnitsPerFrame;
    mask.Reset(false);
    for (int band = 0; band < kRows; ++band)
    {
        const int row = kRows - 1 - band;
        for (int column = 0; column < kColumns; ++column)
        {
            if (!IsActive(column, row))
                continue;
            // Rounding outward leaves no gap between bands: band 1 covers 3333 to 6667 and band 2
            // starts at 6666, so neighbours may overlap by a unit.
            const double left = std::floor(column * kUnits / kColumns);
            const double top = std::floor(band * kUnits / kRows);
            mask.AddArea(static_cast<int32_t>(left), static_cast<int32_t>(top),
                         static_cast<int32_t>(std::ceil(left + kUnits / kColumns)),
                         static_cast<int32_t>(std::ceil(top + kUnits / kRows)));
        }
    }
}
