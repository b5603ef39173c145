/*
 * Draws the latest analytics result over a picture: a number plate for a limited time, or a set of
 * graphic primitives until the next record replaces them. TakeRecord keeps what a record of the
 * page's own type holds and refuses the others; DrawOver later paints it through an off-screen
 * surface.
 */
#include "Pages/Analytics/AnalyticsFamilies.h"

#include "System/Buffer/ByteIO.h"
#include "Video/Graphics/QVGdi.h"
#include "Video/QVJpeg.h"

namespace
{

// A COLORREF has red in its low byte: red F9, green D0, blue 1C.
constexpr TColor kPlateYellow = 0x1CD0F9; // a COLORREF
constexpr TColor kBlack = 0x000000;

// Draws on a surface of the picture's size, and puts the result back into the picture.
template <typename Draw>
void DrawOnPicture(CQVBitmap& picture, Draw&& draw)
{
    CQVGdi surface;
    // Without a surface the picture is left as it came.
    if (!surface.Create(picture.GetWidth(), picture.GetHeight()))
        return;
    surface.DrawImage(picture, surface.GetRect());
    draw(surface);
    static_cast<void>(surface.CopyToImage(picture));
}

} // namespace

TPlateLayout TPlateLayout::For(int width, int height)
{
    // A centred box about two fifths of the width and an eighth of the height. For 1200 x 800 it
    // is {360, 350, 840, 450}, with a font height of 100.
    return {{width / 2 - width / 5, height / 2 - height / 16, width / 2 + width / 5, height / 2 + height / 16}, width / 12};
}

TRect TPlateLayout::PictureRect(int width, int height, int pictureWidth, int pictureHeight)
{
    // Centred against the bottom edge: a 200 x 100 plate on 1200 x 800 gives {500, 700, 700, 800}.
    return {width / 2 - pictureWidth / 2, height - pictureHeight, width / 2 + pictureWidth / 2, height};
}

void PlatePage::SetObject(const CQVTreeObject& node)
{
    // Forgotten so that the plate of the former object is not drawn over the new one.
    m_lastPlate = {};
    m_shown.Start(kShownMs);
    AnalyticsPage::SetObject(node);
}

bool PlatePage::TakeRecord(const CQVBubble& record)
{
    if (record.GetType() != BubbleType::Plate)
        return false;
    CQVBubblePlate plate;
    static_cast<CQVBubble&>(plate) = record;
    // A plate that cannot be read becomes an empty one, which DrawOver does not show.
    m_lastPlate = plate.GetPlate().value_or(TBubblePlate{});
    m_shown.Restart();
    return true;
}

bool PlatePage::HasChanged()
{
    // True once a drawn plate has expired; the next DrawOver resets m_drawn, which ends the
    // request.
    return m_drawn && m_shown.IsExpired();
}

void PlatePage::DrawOver(CQVBitmap& picture)
{
    m_drawn = !m_shown.IsExpired() && !m_lastPlate.text.empty();
    if (!m_drawn)
        return;
    DrawOnPicture(picture, [&](CQVGdi& surface) {
        const TPlateLayout layout = TPlateLayout::For(surface.GetWidth(), surface.GetHeight());
        surface.SetPen(LineStyle::Solid, 2, kBlack);
        surface.FillRect(layout.box, kPlateYellow);
        surface.DrawRect(layout.box);
        surface.SetTextColor(kBlack, kBlack, /*transparent=*/true);
        surface.SetArialFont(layout.fontHeight, /*bold=*/true);
        surface.DrawText(layout.box, m_lastPlate.text, kTextCenter | kTextVCenter | kTextSingleLine);
        CQVJpeg jpeg;
        CQVBitmap plate;
        // The image is optional: if it is missing or fails to decode, the text alone is shown.
        if (!m_lastPlate.image.IsEmpty() && jpeg.Load(m_lastPlate.image) && jpeg.Decode(plate))
            surface.DrawImage(
                plate, TPlateLayout::PictureRect(surface.GetWidth(), surface.GetHeight(), plate.GetWidth(), plate.GetHeight()));
    });
}

// A record that counts 0 figures empties the overlay.
bool OverlayPage::TakeRecord(const CQVBubble& record)
{
    if (record.GetType() != BubbleType::OSD)
        return false;
    const ByteSpan payload = record.GetPayload();
    ByteReader reader(payload);
    const uint32_t count = reader.U32();
    // Each record replaces the whole overlay.
    m_primitives.clear();
    size_t offset = sizeof(uint32_t);
    // The count comes from the record, so the loop also stops at the end of the payload, whatever
    // the count says.
    for (uint32_t index = 0; index < count && offset < payload.size(); ++index)
    {
        const size_t next = m_primitives.emplace_back().Deserialize(payload, offset);
        // An offset that does not advance means that the primitive was not read: it is removed,
        // and those before it are kept.
        if (next <= offset)
        {
            m_primitives.pop_back();
            break;
        }
        offset = next;
    }
    return true;
}

void OverlayPage::DrawOver(CQVBitmap& picture)
{
    if (m_primitives.empty())
        return;
    DrawOnPicture(picture, [&](CQVGdi& surface) {
        for (const CQVGraphPrimitive& primitive : m_primitives)
            primitive.Draw(surface, surface.GetRect());
    });
}
