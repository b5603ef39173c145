// One vector item of an overlay, placed in a coordinate frame of its own, and its record (docs/formats/overlay.md).
// Colours and styles arrive from cameras as text; whatever does not parse keeps its default. One thread at a time.
#pragma once

#include "System/Buffer/Bytes.h"
#include "System/Values/Rect.h"
#include "Video/QVColor.h"

#include <string>
#include <string_view>
#include <vector>

class CQVBuffer;
class CQVGdi;

struct tovuPointf
{
    float x = 0;
    float y = 0;

    bool operator==(const tovuPointf&) const = default;
};

// The values of these four are those of the record, which may also hold others.
enum class PrimitiveType : int32_t
{
    Empty,
    Point,
    Line,
    Polyline,
    Rectangle,
    Ellipse,
    Polygon,
    Marker,
    Text
};

enum class LineStyle : int32_t
{
    Solid,
    Dash,
    Dot,
    DashDot,
    DashDotDot,
    None
};

enum class FillStyle : int32_t
{
    None,
    Point,
    Line,
    Solid,
    SolidLine,
    Add, // this one and the following are carried but draw nothing
    Sub,
    Blend,
    High,
    Texture,
    Alpha
};

enum class MarkerStyle : int32_t
{
    None,
    Dot,
    Cross,
    XCross,
    Triangle,
    TriangleInverted,
    HorizontalBar,
    VerticalBar,
    Square,
    Circle,
    Disk
};

class CQVGraphPrimitive
{
public:
    static constexpr size_t kFixedRecordSize = 72;

    struct TFields
    {
        TRectF frame{-1, -1, 1, 1}; // where the edges of the target rectangle lie, in the primitive's units
        PrimitiveType type = PrimitiveType::Empty;
        std::string text;
        std::vector<tovuPointf> points;
        TColor color = 0xFFFFFFFF;
        MarkerStyle markerStyle = MarkerStyle::None;
        LineStyle lineStyle = LineStyle::Solid;
        float width = 1; // of the pen, in pixels
        FillStyle fillStyle = FillStyle::None;
        float size = 1; // half a marker, or the size of a text, in frame units
        float radiusX = 0;
        float radiusY = 0;
        float angle = 0; // radians
        bool startArrow = false;
        bool stopArrow = false;

        bool operator==(const TFields&) const = default;
    };

    const TFields& GetFields() const { return m_fields; }
    PrimitiveType GetType() const { return m_fields.type; }
    bool operator==(const CQVGraphPrimitive&) const = default;

    void Reset() { m_fields = {}; }

    // Every setter below resets the frame, so this comes after it.
    void SetFrame(const TRectF& frame) { m_fields.frame = frame; }

    // `color` is "aarrggbb" in hexadecimal, whose alpha is dropped; `points` is "x1,y1,x2,y2,...".
    void SetPoint(float x, float y, std::string_view color);
    void SetLine(float x1, float y1, float x2, float y2, std::string_view color, std::string_view style, float width);
    void SetPolyline(std::string_view points, std::string_view color, std::string_view style, float width);
    void SetRectangle(float x1, float y1, float x2, float y2, std::string_view color, std::string_view fill, float width);
    void SetEllipse(float x, float y, float radiusX, float radiusY, float angle, std::string_view color, std::string_view fill,
                    float width);
    void SetPolygon(std::string_view points, std::string_view color, std::string_view fill, float width);
    void SetMarker(std::string_view marker, float x, float y, std::string_view color, float size);
    void SetText(std::string_view text, float x, float y, std::string_view color, float size); // (x, y): bottom left corner

    // Appends the record and gives its length: 0 for an empty primitive, which has none.
    size_t Serialize(CQVBuffer& buffer) const;

    // Reads the record at the offset and gives the offset after what could be read: the same one when no record is there.
    size_t Deserialize(ByteSpan bytes, size_t offset);

    // Maps the frame onto `target` and draws, clipped to it. Defined in the graphics library, which its callers link.
    void Draw(CQVGdi& surface, const TRect& target) const;

    static LineStyle ParseLineStyle(std::string_view text);
    static bool HasStartArrow(std::string_view text);
    static bool HasStopArrow(std::string_view text);
    static FillStyle ParseFillStyle(std::string_view text);
    static MarkerStyle ParseMarkerStyle(std::string_view text);

private:
    TFields m_fields;
};
