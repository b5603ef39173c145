/*
 * Keeps an ordered list of rectangles in fractions of a frame and paints it, first to last, into
 * an image on request. Adding and removing an area both append a rectangle; hidden ones are then
 * dropped and neighbours merged. Masks read from a message or an archive keep their list as it
 * came. Whatever replaces or extends the list also clears the cached image, which the next Render
 * paints anew.
 */
#include "System/Values/QVMask.h"

#include "System/Buffer/ByteIO.h"

#include <cmath>

namespace
{

// Four 32-bit edges and a one-byte value: 4 * 4 + 1. It must match what ReadFromBuffer takes for
// each rectangle.
constexpr size_t kStoredRectangleSize = 17;

struct Edge
{
    float TRectF::*member;
    std::string_view treeKey;
    std::string_view xmlKey;
};

// ReadFromBuffer walks this array too, so its order is the order of the edges in a message.
constexpr std::array kEdges{Edge{&TRectF::left, "LEFT", "rect-left"}, Edge{&TRectF::top, "TOP", "rect-top"},
                            Edge{&TRectF::right, "RIGHT", "rect-right"}, Edge{&TRectF::bottom, "BOTTOM", "rect-bottom"}};

float ToFraction(int32_t units)
{
    return static_cast<float>(units) / CQVMask::kUnitsPerFrame;
}

// Truncates. Coordinates come from clients, so the product may be anything.
int32_t Scale(float fraction, int32_t size)
{
    // Below the int32_t maximum of 2147483647, so the cast stays defined for huge products; NaN
    // has no integer to convert to and becomes 0.
    constexpr float kLimit = 2e9f;
    const float scaled = fraction * static_cast<float>(size);
    return std::isnan(scaled) ? 0 : static_cast<int32_t>(std::clamp(scaled, -kLimit, kLimit));
}

// A fraction that was made from a whole number of units can scale to just below it; plain truncation would then move the edge
// by one unit at every save.
int32_t ToUnits(float fraction)
{
    const int32_t units = Scale(fraction, CQVMask::kUnitsPerFrame);
    // The next unit away from zero is chosen only if it gives exactly this fraction back. When the
    // fraction made from 29 units scales to just under 29, truncation yields 28 and this step
    // restores 29.
    const int32_t further = units + (fraction < 0 ? -1 : 1);
    return ToFraction(further) == fraction ? further : units;
}

void ExchangeEdge(SettingsArchive& archive, const Edge& edge, float& fraction)
{
    if (archive.IsXml())
        return archive.Value({{}, edge.xmlKey}, fraction);
    int32_t units = ToUnits(fraction);
    if (archive.Value({edge.treeKey, {}}, units))
        fraction = ToFraction(units);
}

bool LiesInside(const TRectF& inner, const TRectF& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

// Edges are drawn, so rectangles that only touch share pixels.
bool Meet(const TRectF& a, const TRectF& b)
{
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

bool FormOneRectangle(const TRectF& a, const TRectF& b)
{
    // Two shared edges on one axis and contact on the other leave no gap, so the union adds no
    // foreign area: 0 to 0.5 and 0.5 to 1 at equal height become 0 to 1.
    const bool aligned = (a.top == b.top && a.bottom == b.bottom) || (a.left == b.left && a.right == b.right);
    return aligned && Meet(a, b);
}

TRectF Union(const TRectF& a, const TRectF& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

void Draw(const CQVMask::TRectangle& rectangle, int width, int height, uint8_t* image)
{
    const TRectF& area = rectangle.area;
    const int left = std::max(Scale(area.left, width), 0);
    // The right and bottom edges are painted too. At width 100, edges 0 and 0.5 fill columns 0 to
    // 50, and an edge of 1 scales to 100 and is held to 99.
    const int right = std::min(Scale(area.right, width), width - 1);
    const int bottom = std::min(Scale(area.bottom, height), height - 1);
    // Happens when the area lies beside the frame, or when a message gave the edges in reverse, as
    // those are not put in order.
    if (left > right)
        return;
    for (int y = std::max(Scale(area.top, height), 0); y <= bottom; ++y)
    {
        const size_t first = static_cast<size_t>(y) * width + left;
        std::fill_n(image + first * CQVMask::kBytesPerPixel, (right - left + 1) * CQVMask::kBytesPerPixel, rectangle.value);
    }
}

} // namespace

void CQVMask::Reset(bool full)
{
    m_rectangles.clear();
    if (full)
        m_rectangles.push_back({{0, 0, 1, 1}, kActive});
    m_image.clear();
}

void CQVMask::Assign(const CQVMask& other)
{
    m_rectangles = other.m_rectangles;
    m_image.clear();
}

bool CQVMask::IsEmpty() const
{
    // Judges by the values, not by what stays visible: an active rectangle counts even if later
    // ones cover it. A mask without rectangles is empty.
    return std::ranges::all_of(m_rectangles, [](const TRectangle& rectangle) { return rectangle.value == kExcluded; });
}

void CQVMask::AddArea(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    Append({left, top, right, bottom}, kActive);
}

void CQVMask::RemoveArea(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    Append({left, top, right, bottom}, kExcluded);
}

void CQVMask::Append(const TRect& area, uint8_t value)
{
    TRectF fractions{ToFraction(area.left), ToFraction(area.top), ToFraction(area.right), ToFraction(area.bottom)};
    // The corners may come in any order, but LiesInside and Meet need left and top to be the
    // smaller ones.
    NormalizeRectF(fractions);
    m_rectangles.push_back({fractions, value});
    Simplify();
    m_image.clear();
}

// The order of the steps matters: dropping hidden rectangles can bring excluded ones to the front,
// where they have no effect because the image starts out excluded. An active area followed by a
// larger excluded one thus leaves an empty list.
void CQVMask::Simplify()
{
    DropHiddenRectangles();

    const auto excludes = [](const TRectangle& rectangle) { return rectangle.value == kExcluded; };
    m_rectangles.erase(m_rectangles.begin(), std::ranges::find_if_not(m_rectangles, excludes));

    // A single pass with at most one merge for each place; a rectangle that has grown is not tried
    // again until the next append.
    for (size_t i = 0; i < m_rectangles.size(); ++i)
        AbsorbPartner(i);
}

void CQVMask::DropHiddenRectangles()
{
    for (auto rectangle = m_rectangles.begin(); rectangle != m_rectangles.end();)
    {
        // One later rectangle must cover it alone, whatever its value. Equal areas count as
        // covered, so adding an area twice keeps the later entry.
        const auto covers = [&](const TRectangle& later) { return LiesInside(rectangle->area, later.area); };
        rectangle = std::any_of(rectangle + 1, m_rectangles.end(), covers) ? m_rectangles.erase(rectangle) : rectangle + 1;
    }
}

// Merging draws the partner earlier, which is only harmless when nothing of another value would then be drawn over it.
void CQVMask::AbsorbPartner(size_t index)
{
    const auto first = m_rectangles.begin() + static_cast<ptrdiff_t>(index);
    for (auto partner = first + 1; partner != m_rectangles.end(); ++partner)
    {
        const auto obstructs = [&](const TRectangle& between) {
            return between.value != partner->value && Meet(between.area, partner->area);
        };
        if (partner->value == first->value && FormOneRectangle(first->area, partner->area) &&
            std::none_of(first + 1, partner, obstructs))
        {
            first->area = Union(first->area, partner->area);
            // The erase invalidates the partner iterator, so the walk has to end here.
            m_rectangles.erase(partner);
            return;
        }
    }
}

std::span<const uint8_t> CQVMask::Render(int width, int height) const
{
    if (width <= 0 || height <= 0)
        return {};
    // Starting with the size_t constant makes the whole product size_t, so large frames do not
    // overflow int.
    const size_t size = kBytesPerPixel * width * height;
    // The width is compared as well because 4 by 2 and 2 by 4 both need 24 bytes; equal size and
    // width imply equal height.
    if (m_image.size() != size || m_imageWidth != width)
    {
        m_image.assign(size, kExcluded);
        m_imageWidth = width;
        for (const TRectangle& rectangle : m_rectangles)
            Draw(rectangle, width, height, m_image.data());
    }
    return m_image;
}

void CQVMask::Render(int width, int height, CQVBuffer& image) const
{
    image.SetData(Render(width, height));
}

bool CQVMask::ReadFromBuffer(std::span<const uint8_t> message, size_t& offset)
{
    Reset(false);
    ByteReader reader(message);
    reader.Seek(offset);
    const int32_t count = reader.I32();
    // The count is checked before the list is resized to it, and the reads below rely on this
    // check, as they are not tested one by one.
    if (!reader.Ok() || count < 0 || !reader.CanHold(static_cast<uint64_t>(count), kStoredRectangleSize))
        return false;

    m_rectangles.resize(static_cast<size_t>(count));
    for (TRectangle& rectangle : m_rectangles)
    {
        for (const Edge& edge : kEdges)
            rectangle.area.*edge.member = ToFraction(reader.I32());
        rectangle.value = reader.U8();
    }
    offset = reader.Position();
    return true;
}

// The tree keeps whole units, the XML form fractions.
void CQVMask::Exchange(SettingsArchive& archive)
{
    if (archive.IsLoading())
        Reset(false);
    archive.Sections({"RECT", "zone"}, m_rectangles.size(), [&](size_t index) {
        // Loading began with an empty list, so the index is used only when saving.
        TRectangle& rectangle = archive.IsLoading() ? m_rectangles.emplace_back() : m_rectangles[index];
        archive.Value({"MASK", "mask"}, rectangle.value, SettingsArchive::Width::Byte);
        for (const Edge& edge : kEdges)
            ExchangeEdge(archive, edge, rectangle.area.*edge.member);
    });
}
