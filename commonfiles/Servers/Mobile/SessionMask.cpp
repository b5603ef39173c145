#include "Servers/Mobile/SessionMask.h"

#include "System/Values/QVMask.h"

#include <cmath>

namespace mobile
{
namespace
{

constexpr int kRows = 30;
constexpr int kColumns = 40;
constexpr int kPerMille = 1000;

} // namespace

void ReadGridMask(ByteSpan grid, CQVMask& mask)
{
    constexpr double kCellWidth = double{CQVMask::kUnitsPerFrame} / kColumns;
    constexpr double kCellHeight = double{CQVMask::kUnitsPerFrame} / kRows;
    mask.Reset(false);
    for (int row = 0; row < kRows && grid.size() >= kGridMaskBytes; ++row)
    {
        for (int column = 0; column < kColumns; ++column)
        {
            const uint8_t byte = grid[static_cast<size_t>(row * kColumns / 8 + column / 8)];
            if ((byte >> (7 - column % 8) & 1) == 0)
                continue;
            const double left = std::floor(column * kCellWidth);
            const double top = std::floor(row * kCellHeight);
            mask.AddArea(static_cast<int32_t>(left), static_cast<int32_t>(top),
                         static_cast<int32_t>(std::ceil(left + kCellWidth)), static_cast<int32_t>(std::ceil(top + kCellHeight)));
        }
    }
    if (mask.IsEmpty())
        mask.Reset(true);
}

void SetSearchRectangle(CQVMask& mask, int x, int y, int zoom)
{
    constexpr int kUnitsPerMille = CQVMask::kUnitsPerFrame / kPerMille;
    const int half = (kPerMille / 2) / std::max(zoom, 1);
    const int centreY = kPerMille - y;
    mask.Reset(false);
    mask.AddArea((x - half) * kUnitsPerMille, (centreY - half) * kUnitsPerMille, (x + half) * kUnitsPerMille,
                 (centreY + half) * kUnitsPerMille);
}

} // namespace mobile
