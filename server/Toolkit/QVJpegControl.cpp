/*
 * Keeps a composed picture off screen and merely copies it when the widget is painted. Showing an
 * image or a text stores its content and flags, then composes everything again from that state, as
 * a resize does. Mouse events go to the page's handler ahead of the widget's own handling. The
 * reference button has no such surface: it keeps its decoded bitmap and scales it at each paint.
 */
#include "Toolkit/QVJpegControl.h"

#include "Toolkit/Widgets.h"
#include "Video/QVJpeg.h"

#include <QMouseEvent>
#include <QPainter>
#include <qdrawutil.h>

namespace
{

constexpr TColor kMaskColor = MakeColor(50, 50, 255);
constexpr int kMaskAlpha = 128;
constexpr int kTextHeight = 16;
constexpr int kTextMargin = 8;

} // namespace

// The first step that fails skips the rest. Clearing drops whatever a failed decode may have left,
// so callers need to test only IsValid.
CQVBitmap DecodeJpegOrNothing(ByteSpan jpeg)
{
    CQVJpeg file;
    CQVBitmap image;
    if (!file.Load(jpeg) || !file.IsValid() || !file.Decode(image))
        image.Clear();
    return image;
}

CQVJpegControl::CQVJpegControl(QWidget* parent) : QWidget(parent)
{
    setMinimumSize(320, 240);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Moves are then reported with no button held too, so the handler must look at the buttons
    // itself.
    setMouseTracking(true);
}

void CQVJpegControl::ShowImage(const CQVBitmap& image, bool drawFrame, bool drawMask)
{
    if (image.IsValid())
        m_picture.CopyFrom(image);
    m_drawFrame = drawFrame;
    m_drawMask = drawMask;
    Compose();
}

void CQVJpegControl::ShowText(std::string_view text, TColor textColor, TColor background, bool drawFrame, bool drawMask)
{
    // This must come before ShowImage, which ignores an empty bitmap: an old picture left here
    // would be drawn instead of the text.
    m_picture.Clear();
    m_text = text;
    m_textColor = textColor;
    m_background = background;
    ShowImage({}, drawFrame, drawMask);
}

CQVGdi& CQVJpegControl::GetGdi()
{
    // With an unchanged size the surface and its content stay, so a page can draw over the
    // composed picture. The next Compose wipes such drawing.
    if (m_surface.GetWidth() != width() || m_surface.GetHeight() != height())
        m_surface.Create(width(), height());
    // Asked for before the caller has drawn, which works because the paint event comes later, from
    // the event loop of this same thread.
    update();
    return m_surface;
}

void CQVJpegControl::Compose()
{
    CQVGdi& surface = GetGdi();
    if (m_picture.IsValid())
    {
        surface.Clear(kColorBlack);
        surface.DrawImage(m_picture, GetPictureRect());
    }
    else
    {
        surface.Clear(m_background);
        surface.SetArialFont(kTextHeight);
        surface.SetTextColor(m_textColor, m_background, true);
        // A long reason is wrapped, inside a margin: a message cut on both sides says nothing.
        const TRect whole = surface.GetRect();
        surface.DrawText(
            {whole.left + kTextMargin, whole.top + kTextMargin, whole.right - kTextMargin, whole.bottom - kTextMargin}, m_text,
            kTextCenter | kTextVCenter | kTextWordBreak);
    }
    // The overlays come after the picture, which would cover them. The mask is given the picture's
    // rectangle, not the black bands.
    if (m_drawMask)
        surface.DrawMask(m_mask, GetPictureRect(), kMaskColor, kMaskAlpha, true);
    if (m_drawFrame)
    {
        surface.SetPen(LineStyle::Solid, 1, kColorBlack);
        // Black outside and white one pixel further in, so that the frame shows on dark and light
        // pictures alike.
        surface.DrawRect(m_frame);
        surface.SetPen(LineStyle::Solid, 1, kColorWhite);
        surface.DrawRect({m_frame.left + 1, m_frame.top + 1, m_frame.right - 1, m_frame.bottom - 1});
    }
}

// The picture keeps its proportions, with black bands where the widget's differ; a text takes the whole widget.
TRect CQVJpegControl::GetPictureRect() const
{
    const TRect whole{0, 0, width(), height()};
    return m_picture.IsValid() ? FitRectToAspectRatio(whole, m_picture.GetWidth(), m_picture.GetHeight()) : whole;
}

bool CQVJpegControl::event(QEvent* event)
{
    if (const auto* mouse = dynamic_cast<QMouseEvent*>(event); mouse && m_onMouse && isEnabled())
    {
        m_onMouse(*mouse);
        return true;
    }
    return QWidget::event(event);
}

void CQVJpegControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_surface.CopyTo(painter);
}

CQVButtonRef::CQVButtonRef(std::string_view frenchCaption, QWidget* parent) : QPushButton(ToQString(frenchCaption), parent)
{
    setAutoDefault(false);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CQVButtonRef::SetImage(ByteSpan jpeg)
{
    m_image = DecodeJpegOrNothing(jpeg);
    update();
}

// The caption has a band of its own above the picture, which keeps its proportions below it.
void CQVButtonRef::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    // Without a caption the band has no height and the picture gets its room.
    const int bandHeight = text().isEmpty() ? 0 : QFontMetrics(bold).height() + 4;
    const QRect band(0, 0, width(), bandHeight);
    const QRect area = rect().adjusted(2, bandHeight, -2, -2);

    painter.fillRect(rect(), palette().button());
    if (m_image.IsValid())
    {
        painter.fillRect(area, Qt::black);
        // QRect::right() is the last pixel inside, while TRect ends one past it. On a button 160
        // wide the area runs from 2 to 157, which gives 158 here.
        const TRect picture = FitRectToAspectRatio({area.left(), area.top(), area.right() + 1, area.bottom() + 1},
                                                   m_image.GetWidth(), m_image.GetHeight());
        CQVGdi::DrawImageToDC(painter, m_image, picture);
    }
    else
        painter.fillRect(area, QBrush(QColor(250, 250, 250), Qt::DiagCrossPattern));
    // Drawn after the fills, which would paint over its edges.
    qDrawWinPanel(&painter, rect(), palette(), isDown());
    painter.setPen(palette().buttonText().color());
    painter.drawText(band.adjusted(5, 0, -5, 0), Qt::AlignCenter | Qt::TextSingleLine, text());
}
