/*
 * Builds overlay items from numbers and text, and turns them into binary records and back. Each
 * setter parses its text through the name tables and helpers above it, then replaces all the
 * fields at once. Serialize and Deserialize walk the same fields in the same order, so a change to
 * one must be made in the other. Reading tolerates records that end early: what is absent keeps
 * its default, and counts are checked against the bytes that remain.
 */
#include "Video/QVGraphPrimitive.h"

#include "System/Buffer/ByteIO.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

#include <algorithm>
#include <cstdio>

namespace
{

// Two 32-bit floats, x and y. Deserialize divides by this to find how many points the remaining
// bytes can hold.
constexpr size_t kPointSize = 8;
// With no text and no points: five words for frame and type, one for the text length, nine for the
// style fields and one for the point count make 16 words, or 64 bytes. The two arrows bring that
// to kFixedRecordSize.
constexpr size_t kShortestReadableRecord = 64; // one that ends before its arrows

template <class Style>
using StyleName = std::pair<std::string_view, Style>;

// Both dash lengths end up as the same style. DashDotDot and None have no name here, so text can't
// produce them, though a record can.
constexpr StyleName<LineStyle> kLineStyles[]{
    {"solid", LineStyle::Solid}, {"longdash", LineStyle::Dash},   {"shortdash", LineStyle::Dash},
    {"dot", LineStyle::Dot},     {"dotdash", LineStyle::DashDot},
};

constexpr StyleName<FillStyle> kFillStyles[]{
    {"point", FillStyle::Point},         {"line", FillStyle::Line}, {"solid", FillStyle::Solid},
    {"solidline", FillStyle::SolidLine}, {"add", FillStyle::Add},   {"sub", FillStyle::Sub},
    {"blend", FillStyle::Blend},         {"high", FillStyle::High}, {"texture", FillStyle::Texture},
    {"alpha", FillStyle::Alpha},
};

constexpr StyleName<MarkerStyle> kMarkerStyles[]{
    {"dot", MarkerStyle::Dot},
    {"cross", MarkerStyle::Cross},
    {"xcross", MarkerStyle::XCross},
    {"triangle", MarkerStyle::Triangle},
    {"triangleinv", MarkerStyle::TriangleInverted},
    {"hrectangle", MarkerStyle::HorizontalBar},
    {"vrectangle", MarkerStyle::VerticalBar},
    {"square", MarkerStyle::Square},
    {"circle", MarkerStyle::Circle},
    {"disk", MarkerStyle::Disk},
};

// An unknown name gives the enumerator with value 0, which is Solid for lines but None for fills
// and markers. Reordering those enums would change this fallback. Callers name Style themselves,
// because it can't be deduced from a plain array passed as a span.
template <class Style>
Style FindStyle(std::span<const StyleName<Style>> styles, std::string_view name)
{
    const auto found = std::ranges::find(styles, name, &StyleName<Style>::first);
    return found == styles.end() ? Style{} : found->second;
}

TColor ParseColor(std::string_view text)
{
    // Channels that the scan doesn't reach stay at 255, so an empty text gives white.
    unsigned red = 255;
    unsigned green = 255;
    unsigned blue = 255;
    // The starred field reads the two alpha digits and stores nothing. "80FF0010" skips 80 and
    // gives red 255, green 0 and blue 16, hence 0x001000FF.
    std::sscanf(std::string(text).c_str(), "%*2x%2x%2x%2x", &red, &green, &blue);
    return MakeColor(red, green, blue);
}

// Every comma opens a value, even an empty one, which counts as 0.
std::vector<tovuPointf> ParsePoints(std::string_view text)
{
    std::vector<tovuPointf> points;
    // The comparison includes the end of the text, so a trailing comma still yields its empty
    // value. "1,2,3" gives (1, 2) and (3, 0): an even index opens a point with y at 0, and an odd
    // one fills in that y.
    for (size_t start = 0, index = 0; start <= text.size(); ++index)
    {
        const size_t end = std::min(text.find(',', start), text.size());
        const float value = ParseFloat(text.substr(start, end - start));
        if (index % 2 == 0)
            points.push_back({value, 0});
        else
            points.back().y = value;
        // Once no comma is left, end is the text's size, and this step past it ends the loop.
        start = end + 1;
    }
    return points;
}

// Every field is four bytes long. One that is not there keeps its value.
template <class... Field>
void ReadFields(ByteReader& reader, Field&... fields)
{
    ((reader.Remaining() >= sizeof(uint32_t) ? void(fields = std::bit_cast<Field>(reader.U32())) : void()), ...);
}

// The fold writes the fields strictly from left to right. bit_cast keeps the exact bits of floats
// and enums, and refuses to compile for a field that is not four bytes long.
template <class... Field>
void WriteFields(ByteWriter& writer, Field... fields)
{
    (writer.U32(std::bit_cast<uint32_t>(fields)), ...);
}

} // namespace

void CQVGraphPrimitive::SetPoint(float x, float y, std::string_view color)
{
    // Assigning a whole TFields returns every member not named here to its default, so no text,
    // style or arrow survives from an earlier use of the object. The other setters rely on the
    // same effect.
    m_fields = {.type = PrimitiveType::Point, .points = {{x, y}}, .color = ParseColor(color)};
}

void CQVGraphPrimitive::SetLine(float x1, float y1, float x2, float y2, std::string_view color, std::string_view style,
                                float width)
{
    // One style text carries the dash pattern and the arrows. "shortdash|startarrow" gives Dash
    // with an arrow at the start and none at the stop.
    m_fields = {.type = PrimitiveType::Line,
                .points = {{x1, y1}, {x2, y2}},
                .color = ParseColor(color),
                .lineStyle = ParseLineStyle(style),
                .width = width,
                .startArrow = HasStartArrow(style),
                .stopArrow = HasStopArrow(style)};
}

void CQVGraphPrimitive::SetPolyline(std::string_view points, std::string_view color, std::string_view style, float width)
{
    m_fields = {.type = PrimitiveType::Polyline,
                .points = ParsePoints(points),
                .color = ParseColor(color),
                .lineStyle = ParseLineStyle(style),
                .width = width};
}

void CQVGraphPrimitive::SetRectangle(float x1, float y1, float x2, float y2, std::string_view color, std::string_view fill,
                                     float width)
{
    m_fields = {.type = PrimitiveType::Rectangle,
                .points = {{x1, y1}, {x2, y2}},
                .color = ParseColor(color),
                .width = width,
                .fillStyle = ParseFillStyle(fill)};
}

void CQVGraphPrimitive::SetEllipse(float x, float y, float radiusX, float radiusY, float angle, std::string_view color,
                                   std::string_view fill, float width)
{
    m_fields = {.type = PrimitiveType::Ellipse,
                .points = {{x, y}},
                .color = ParseColor(color),
                .width = width,
                .fillStyle = ParseFillStyle(fill),
                .radiusX = radiusX,
                .radiusY = radiusY,
                .angle = angle};
}

void CQVGraphPrimitive::SetPolygon(std::string_view points, std::string_view color, std::string_view fill, float width)
{
    m_fields = {.type = PrimitiveType::Polygon,
                .points = ParsePoints(points),
                .color = ParseColor(color),
                .width = width,
                .fillStyle = ParseFillStyle(fill)};
}

void CQVGraphPrimitive::SetMarker(std::string_view marker, float x, float y, std::string_view color, float size)
{
    m_fields = {.type = PrimitiveType::Marker,
                .points = {{x, y}},
                .color = ParseColor(color),
                .markerStyle = ParseMarkerStyle(marker),
                .size = size};
}

void CQVGraphPrimitive::SetText(std::string_view text, float x, float y, std::string_view color, float size)
{
    m_fields = {
        .type = PrimitiveType::Text, .text = std::string(text), .points = {{x, y}}, .color = ParseColor(color), .size = size};
}

size_t CQVGraphPrimitive::Serialize(CQVBuffer& buffer) const
{
    const TFields& f = m_fields;
    if (f.type == PrimitiveType::Empty)
        return 0;

    // The buffer may already hold other records, so the length is measured from here.
    const size_t start = buffer.GetSize();
    ByteWriter writer(buffer);
    WriteFields(writer, f.frame.left, f.frame.top, f.frame.right, f.frame.bottom, f.type);
    writer.U32(f.text.size()).Text(f.text);
    WriteFields(writer, f.color, f.markerStyle, f.lineStyle, f.width, f.fillStyle, f.size, f.radiusX, f.radiusY, f.angle);
    writer.U32(f.points.size());
    for (const tovuPointf& point : f.points)
        writer.F32(point.x).F32(point.y);
    // The flags take a full word each, 0 or 1, like the other fields.
    writer.U32(f.startArrow).U32(f.stopArrow);
    return buffer.GetSize() - start;
}

size_t CQVGraphPrimitive::Deserialize(ByteSpan bytes, size_t offset)
{
    // Resetting first means that a failed read leaves an empty primitive rather than the previous
    // one.
    Reset();
    ByteReader reader(bytes);
    reader.Seek(offset);
    if (reader.Remaining() < kShortestReadableRecord)
        return offset;

    TFields& f = m_fields;
    ReadFields(reader, f.frame.left, f.frame.top, f.frame.right, f.frame.bottom, f.type);
    // A length beyond the remaining bytes is not followed: the text stays empty and reading goes
    // on right after the length.
    if (const uint32_t length = reader.U32(); length <= reader.Remaining())
        f.text = reader.Text(length);

    int32_t pointCount = 0;
    ReadFields(reader, f.color, f.markerStyle, f.lineStyle, f.width, f.fillStyle, f.size, f.radiusX, f.radiusY, f.angle,
               pointCount);
    // A negative count becomes 0, and a count can't exceed what the remaining bytes could hold, so
    // it can't force a huge allocation. A count of 1000 with 24 bytes left gives 3 points.
    f.points.resize(std::min<size_t>(std::max(pointCount, 0), reader.Remaining() / kPointSize));
    for (tovuPointf& point : f.points)
        ReadFields(reader, point.x, point.y);

    // Read as whole words and not straight into the bools, which are not four bytes long. They
    // start at 0, so a record that ends before them has no arrows, and any other value than 0
    // means an arrow.
    int32_t startArrow = 0;
    int32_t stopArrow = 0;
    ReadFields(reader, startArrow, stopArrow);
    f.startArrow = startArrow != 0;
    f.stopArrow = stopArrow != 0;
    return reader.Position();
}

LineStyle CQVGraphPrimitive::ParseLineStyle(std::string_view text)
{
    // Only the part before the first bar names the pattern: "dotdash|stoparrow" is looked up as
    // "dotdash". Without a bar, find gives npos and the whole text is used.
    return FindStyle<LineStyle>(kLineStyles, text.substr(0, text.find('|')));
}

bool CQVGraphPrimitive::HasStartArrow(std::string_view text)
{
    return Contains(text, "startarrow");
}

bool CQVGraphPrimitive::HasStopArrow(std::string_view text)
{
    return Contains(text, "stoparrow");
}

FillStyle CQVGraphPrimitive::ParseFillStyle(std::string_view text)
{
    // Unlike a line style, the whole text must match a name, as nothing is cut at a bar.
    return FindStyle<FillStyle>(kFillStyles, text);
}

MarkerStyle CQVGraphPrimitive::ParseMarkerStyle(std::string_view text)
{
    return FindStyle<MarkerStyle>(kMarkerStyles, text);
}
