// The 40 by 30 cells in which a vision client looks for activity, as the 150 packed bytes of its requests carry them: byte
// g x 30 + r holds row r, bit b column 8g + b, and row 0 is the BOTTOM band of the picture. ToMask turns the cells into the
// rectangles, rows from the top, that the shared activity scan takes. A value object, of one thread.
#pragma once

#include "System/Buffer/QVBuffer.h"
#include "System/QVObject.h"

#include <array>

class CQVMask;

class CQVActivMatrixMask : public CQVObject
{
public:
    static constexpr int kColumns = 40;
    static constexpr int kRows = 30;
    static constexpr size_t kPackedSize = kColumns / 8 * kRows;

    CQVActivMatrixMask() { Clear(); }
    std::string_view GetClassName() const override { return "CQVActivMatrixMask"; }

    void Clear();
    bool IsActive(int column, int row) const { return m_grid[Index(column, row)] != 0; }
    void SetActive(int column, int row, bool active) { m_grid[Index(column, row)] = active ? 255 : 0; }
    static constexpr size_t GetPackedSize() { return kPackedSize; }

    // The packed bytes as a client sends them; a shorter span leaves the rest of the cells inactive.
    void Unpack(ByteSpan packed);
    std::array<uint8_t, kPackedSize> Pack() const; // rows in the other order, for a grid drawn from the top

    // Every active cell as a rectangle in 1/100000 of the frame, from the top band down, left to right.
    void ToMask(CQVMask& mask) const;

private:
    static constexpr size_t Index(int column, int row) { return static_cast<size_t>(column * kRows + row); }

    std::array<uint8_t, kColumns * kRows> m_grid{};
};
