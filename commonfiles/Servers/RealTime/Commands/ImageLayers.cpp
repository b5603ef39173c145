/*
 * Draws the recorded data of one source over an image. DrawImageLayer picks the drawing by the
 * kind of the source: a ticket is joined from the whole span of bubbles, while primitives and
 * plates come from the newest bubble alone. Tickets and plates first pass their style bytes
 * through ApplyStyle, which leaves the font selected on the surface, so text must be measured and
 * drawn after that call.
 */
#include "Servers/RealTime/Commands/ImageLayers.h"

#include "Bubble/Typed/QVBubbleOSD.h"
#include "Bubble/Typed/QVBubbleRecords.h"
#include "System/Buffer/ByteIO.h"
#include "Video/Graphics/QVGdi.h"

namespace realtime
{
namespace
{

constexpr size_t kMaxFaceLength = 31;
constexpr int kTicketColumns = 40;
constexpr int kPlateColumns = 9;
constexpr int kMinAutomaticSize = 9;
constexpr int kMaxAutomaticSize = 22;
constexpr int kPlateMargin = 10;
constexpr int kPlateBorderWidth = 2;

// The size at which that many letters span the surface.
int ChooseFontSize(CQVGdi& surface, std::string_view face, int columns)
{
    constexpr int kProbeSize = 100;
    surface.SelectFont(face, kProbeSize);
    // At least 1, so that a failed or empty measurement cannot lead to a division by zero.
    const int letterWidth = std::max(surface.GetTextSize("X").value_or(TImageSize{}).width, 1);
    // With an X 60 wide at size 100 and 40 columns, a surface 320 wide gives 32000 / 2400 - 1, cut
    // to 12; one 640 wide gives 25, which the clamp lowers to 22.
    const float size = float{kProbeSize} * static_cast<float>(surface.GetWidth()) / static_cast<float>(letterWidth * columns) - 1;
    return std::clamp(static_cast<int>(size), kMinAutomaticSize, kMaxAutomaticSize);
}

// Selects the style's font, and answers its format flags.
uint32_t ApplyStyle(CQVGdi& surface, ByteSpan style, int columns, bool bold)
{
    // The style is read in sequence: face length, face, size, flags.
    ByteReader reader(style);
    const std::string_view face = reader.FixedText(reader.U32()).substr(0, kMaxFaceLength);
    const auto size = static_cast<int>(std::min<uint32_t>(reader.U32(), surface.GetHeight()));
    // Size 0 asks for an automatic size. ChooseFontSize leaves its probe font selected, but it
    // runs before this outer call, whose font therefore stays.
    surface.SelectFont(face, size != 0 ? size : ChooseFontSize(surface, face, columns), bold);
    return reader.U32();
}

void DrawTicket(CQVGdi& surface, ByteSpan style, std::span<const CQVBubble> bubbles)
{
    std::string text;
    for (const CQVBubble& bubble : bubbles)
        text += CQVBubbleTicket(bubble).GetText().value_or("");
    const uint32_t format = ApplyStyle(surface, style, kTicketColumns, false);
    TRect rect = surface.GetRect();
    // The top is moved so that the text ends at the lower edge. Text taller than the surface gets
    // a top above it, which keeps the last lines in view. The flag is then removed for drawing, as
    // the rectangle already does its work.
    if (format & kTextBottom)
        rect.top = rect.bottom - surface.GetTextSize(text, true).value_or(TImageSize{}).height;

    surface.SetTextColor(kColorBlack, kColorBlack, true);
    surface.DrawText(rect, text, format & ~kTextBottom);
    // The white copy, one pixel right and down, must come second: the black one then shows as its
    // edge.
    surface.SetTextColor(kColorWhite, kColorBlack, true);
    surface.DrawText({rect.left + 1, rect.top + 1, rect.right + 1, rect.bottom + 1}, text, format & ~kTextBottom);
}

void DrawPrimitives(CQVGdi& surface, const CQVBubble& newest)
{
    std::vector<CQVGraphPrimitive> primitives;
    std::ignore = CQVBubbleOSD(newest).GetPrimitives(primitives); // those of a cut record are drawn too
    for (const CQVGraphPrimitive& primitive : primitives)
        primitive.Draw(surface, surface.GetRect());
}

// The end wins over the centre. A room of 200 gives 200, 100 or 0; a box larger than the surface
// makes the room negative, and the offset with it.
int Align(int room, bool atEnd, bool centred)
{
    if (atEnd)
        return room;
    return centred ? room / 2 : 0;
}

void DrawPlate(CQVGdi& surface, ByteSpan style, const CQVBubble& newest)
{
    const std::optional<TBubblePlate> plate = CQVBubblePlate(newest).GetPlate();
    if (!plate)
        return;
    const uint32_t format = ApplyStyle(surface, style, kPlateColumns, true);
    const TImageSize extent = surface.GetTextSize(plate->text).value_or(TImageSize{});
    const int width = extent.width + kPlateMargin;
    const int height = extent.height + kPlateMargin;
    const int left = Align(surface.GetWidth() - width, format & kTextRight, format & kTextCenter);
    const int top = Align(surface.GetHeight() - height, format & kTextBottom, format & kTextVCenter);
    const TRect box{left, top, left + width, top + height};

    surface.SetPen(LineStyle::Solid, kPlateBorderWidth, kColorBlack);
    surface.FillRect(box, kColorWhite);
    surface.DrawRect(box);
    surface.SetTextColor(kColorBlack, kColorWhite, true);
    surface.DrawText(box, plate->text, kTextSingleLine | kTextCenter | kTextVCenter);
}

} // namespace

void DrawImageLayer(CQVGdi& surface, const TImageLayer& layer, std::span<const CQVBubble> bubbles)
{
    // An empty span has no back() to read.
    if (bubbles.empty())
        return;
    if (layer.kind == CollectorKind::Till)
        DrawTicket(surface, layer.style, bubbles);
    else if (layer.kind == CollectorKind::EventAnalytics)
        DrawPrimitives(surface, bubbles.back());
    else if (layer.kind == CollectorKind::PlateReader)
        DrawPlate(surface, layer.style, bubbles.back());
}

} // namespace realtime
