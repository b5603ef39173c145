// Fonts and texts on the surface, and the caption band.
#include "Video/Graphics/QVGdiState.h"

#include "System/Log.h"
#include "Video/Graphics/QtText.h"

#include <QFontMetrics>
#include <QGuiApplication>

namespace
{

constexpr int kDefaultLineHeight = 16;

// Without an application object, Qt's font database ends the process.
bool HasFonts()
{
    // The cast gives null both when there is no application object and when it is a plain
    // QCoreApplication without graphics.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return true;
    QV_WARNING("system", "text not drawn : no graphics runtime");
    return false;
}

// Qt sizes the characters, and a line is some 15 % higher than that.
void FitLineHeight(QFont& font, int lineHeight)
{
    // A trial size, set only to learn how high this font's lines are at that many pixels. Qt wants
    // a size above zero, and SelectFont passes only positive heights.
    font.setPixelSize(lineHeight);
    // Scales by the measured ratio: if 16 pixels gave a line of 18, this sets 256 / 18 + 1 = 15.
    // The lower bound of 1 prevents a division by zero.
    font.setPixelSize(lineHeight * lineHeight / std::max(QFontMetrics(font).height(), 1) + 1);
    // The added pixel and rounding can leave the line too high, so it shrinks step by step, but
    // not below one pixel.
    while (font.pixelSize() > 1 && QFontMetrics(font).height() > lineHeight)
        font.setPixelSize(font.pixelSize() - 1);
}

int ToQtFlags(uint32_t format)
{
    constexpr std::pair<TextFormat, int> kFlags[]{
        {kTextCenter, Qt::AlignHCenter}, {kTextRight, Qt::AlignRight},       {kTextVCenter, Qt::AlignVCenter},
        {kTextBottom, Qt::AlignBottom},  {kTextWordBreak, Qt::TextWordWrap}, {kTextSingleLine, Qt::TextSingleLine},
        {kTextNoClip, Qt::TextDontClip},
    };
    int flags = 0;
    // Bits without a Qt counterpart here, such as kTextEndEllipsis and kTextMeasureOnly, are
    // dropped; DrawText handles those two itself.
    for (const auto& [ours, theirs] : kFlags)
        flags |= format & ours ? theirs : 0;
    return flags;
}

int GetAlignmentShift(int outer, int inner, bool centred, bool atEnd)
{
    // An inner length of 50 in 200 moves by 75 when centred and by 150 at the end; with neither it
    // stays.
    return (centred ? outer / 2 - inner / 2 : 0) + (atEnd ? outer - inner : 0);
}

} // namespace

void CQVGdi::State::SetUpText(QPainter& painter) const
{
    // To be called from within a Paint() drawing: Paint has already set the line pen, which the
    // text colour replaces for this painter only.
    painter.setFont(font.value_or(QFont()));
    painter.setPen(ToQColor(textColor));
    if (textBackground)
    {
        painter.setBackground(ToQColor(*textBackground));
        painter.setBackgroundMode(Qt::OpaqueMode);
    }
}

void CQVGdi::SetTextColor(TColor text, TColor background, bool transparent)
{
    m_state->textColor = text;
    m_state->textBackground = transparent ? std::nullopt : std::optional(background);
}

void CQVGdi::SelectFont(std::string_view face, int height, bool bold, bool italic, bool underline)
{
    if (!HasFonts())
        return;
    QFont font(ToQString(face));
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    font.setStyleStrategy(QFont::NoSubpixelAntialias); // the picture may be shown on any screen
    // Also makes the negation below valid, since the lowest int has no positive counterpart.
    height = std::clamp(height, -kMaxImageSide, kMaxImageSide);
    // A negative height is the size of the characters, a positive one that of the whole line: -20
    // sets 20-pixel characters, while 20 sets smaller ones whose line fits into 20.
    if (height < 0)
        font.setPixelSize(-height);
    else
        FitLineHeight(font, height == 0 ? kDefaultLineHeight : height);
    SetFont(font);
}

void CQVGdi::SetArialFont(int height, bool bold, bool italic, bool underline)
{
    SelectFont("Arial", height, bold, italic, underline);
}

void CQVGdi::SetFont(const QFont& font)
{
    m_state->font = font;
}

void CQVGdi::TextOut(int x, int y, std::string_view text)
{
    if (!HasFonts())
        return;
    m_state->Paint([&](QPainter& painter) {
        m_state->SetUpText(painter);
        // Qt places text by its baseline, whereas y is the top of the line, hence the ascent.
        painter.drawText(x, y + painter.fontMetrics().ascent(), ToQString(text));
    });
}

TRect CQVGdi::DrawText(const TRect& rect, std::string_view text, uint32_t format)
{
    if (!HasFonts())
        return rect;
    QRect area = ToQRect(rect);
    m_state->Paint([&](QPainter& painter) {
        m_state->SetUpText(painter);
        const QFontMetrics metrics = painter.fontMetrics();
        QString shown = ToQString(text);
        if (format & kTextWordBreak)
            shown = KeepDottedNamesWhole(std::move(shown));
        // Works on the text with its word joiners already in, so what is shortened is what gets
        // measured or painted.
        if (format & kTextEndEllipsis)
            shown = metrics.elidedText(shown, Qt::ElideRight, area.width());
        // Measuring paints nothing; it replaces the size of the area and keeps its top left
        // corner.
        if (format & kTextMeasureOnly)
            area.setSize(metrics.boundingRect(area, ToQtFlags(format), shown).size());
        else
            painter.drawText(area, ToQtFlags(format), shown);
    });
    area.translate(GetAlignmentShift(GetWidth(), area.width(), format & kTextCenter, format & kTextRight),
                   GetAlignmentShift(GetHeight(), area.height(), format & kTextVCenter, format & kTextBottom));
    // QRect::right() is the last pixel inside, one less than the edge TRect holds: left 10 and
    // width 50 must give 60, not 59.
    return {area.left(), area.top(), area.left() + area.width(), area.top() + area.height()};
}

std::optional<TImageSize> CQVGdi::GetTextSize(std::string_view text, bool multiLine) const
{
    if (!IsCreated() || !HasFonts())
        return std::nullopt;
    // Measured against the surface's own image, so that its resolution applies, and with the font
    // that SetUpText would select.
    const QFontMetrics metrics(m_state->font.value_or(QFont()), &m_state->image);
    const int lines = multiLine ? std::max(static_cast<int>(std::ranges::count(text, '\n')), 1) : 1;
    return TImageSize{metrics.horizontalAdvance(ToQString(text)), metrics.height() * lines};
}

bool AddCaptionBand(const CQVBitmap& source, std::string_view leftText, std::string_view rightText, CQVBitmap& output)
{
    constexpr int kMargin = 2;
    const int width = source.GetWidth();
    const int height = source.GetHeight();
    // A picture of 1920 x 1080 comes out as 1920 x 1112, one of 640 x 480 as 640 x 496.
    const int bandHeight = width > 720 ? 32 : 16;

    CQVGdi surface;
    if (!surface.Create(width, height + bandHeight))
        return false;
    surface.DrawImage(source, {0, 0, width, height});
    // The positive height makes the whole line fit the band. The font has to be selected before
    // GetTextSize measures the right text with it.
    surface.SetArialFont(bandHeight, true);
    surface.SetTextColor(kColorWhite, kColorBlack, true);
    surface.TextOut(kMargin, height, leftText);
    // A text 100 wide in a picture of 640 starts at 538. Without fonts the size falls back to an
    // empty one, which does no harm as TextOut then draws nothing.
    surface.TextOut(width - surface.GetTextSize(rightText).value_or(TImageSize{}).width - kMargin, height, rightText);
    return surface.CopyToImage(output);
}
