// Which parts of a frame count: rectangles in fractions of the frame, a later one covering an earlier one. A value without a
// lock, and Render fills a cache: one thread uses a mask at a time.
#pragma once

#include "System/Config/SettingsArchive.h"
#include "System/Values/Rect.h"

#include <cstddef>
#include <span>
#include <vector>

class CQVBuffer;

class CQVMask : public SettingsForms<CQVMask>
{
public:
    static constexpr int32_t kUnitsPerFrame = 100'000; // of integer coordinates
    static constexpr uint8_t kActive = 255;
    static constexpr uint8_t kExcluded = 0;
    static constexpr size_t kBytesPerPixel = 3;

    struct TRectangle
    {
        TRectF area;
        uint8_t value = kExcluded;

        bool operator==(const TRectangle&) const = default;
    };

    void Reset(bool full);
    void Assign(const CQVMask& other);
    bool IsEmpty() const; // no rectangle is active
    const std::vector<TRectangle>& GetRectangles() const { return m_rectangles; }
    bool operator==(const CQVMask& other) const { return m_rectangles == other.m_rectangles; }

    void AddArea(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void RemoveArea(int32_t left, int32_t top, int32_t right, int32_t bottom);

    // Rows from the top, three equal bytes a pixel. The view lasts until the mask changes or is rendered at another size.
    std::span<const uint8_t> Render(int width, int height) const;
    void Render(int width, int height, CQVBuffer& image) const;

    // The form inside a message: a 32-bit count, then 17 bytes a rectangle. On failure the mask is empty and the offset stays.
    [[nodiscard]] bool ReadFromBuffer(std::span<const uint8_t> message, size_t& offset);

    // The rectangles, as sections of the present branch or element.
    void Exchange(SettingsArchive& archive);

private:
    void Append(const TRect& area, uint8_t value);
    void Simplify();
    void DropHiddenRectangles();
    void AbsorbPartner(size_t index);

    std::vector<TRectangle> m_rectangles;
    mutable std::vector<uint8_t> m_image; // empty when stale
    mutable int m_imageWidth = 0;
};
