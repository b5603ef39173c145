/*
 * Paints the wizard's header band from two fields, the step's index and its text. SetStep replaces
 * both and asks for a repaint, and paintEvent then draws everything anew, translating the texts
 * each time. TStepText holds bare pointers, so the strings given to SetStep must outlive their use
 * here.
 */
#include "Wizard/WizardBanner.h"

#include "System/App/QVDico.h"
#include "Toolkit/Widgets.h"

#include <QPainter>

namespace wizard
{
namespace
{

const QColor kDiscColour(0, 48, 135);
// With a height of 62, the outline runs from 12 to 50 and the disc from 15 to 47, which leaves a
// thin white ring between them.
constexpr int kOutlineInset = 12;
constexpr int kDiscInset = 15;
constexpr int kTextRight = 10;
// Arial's cell heights of 25, 18 and 15 pixels, as the em sizes of Liberation Sans.
constexpr int kNumberSize = 22;
constexpr int kTitleSize = 16;
constexpr int kDescriptionSize = 13;

QFont MakeFont(int pixelSize, bool bold)
{
    QFont font(QStringLiteral("Liberation Sans")); // not translated
    // Pixels rather than points, so that the text keeps its size in a band of fixed height
    // whatever the screen's resolution.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

} // namespace

Banner::Banner(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(kHeight);
}

void Banner::SetStep(int index, const TStepText& text)
{
    m_index = index;
    m_text = text;
    update();
}

void Banner::paintEvent(QPaintEvent* /*event*/)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int h = height();
    const int w = width();
    painter.fillRect(rect(), Qt::white);

    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRect(QPoint(kOutlineInset, kOutlineInset), QPoint(h - kOutlineInset, h - kOutlineInset)));
    const QRect disc(QPoint(kDiscInset, kDiscInset), QPoint(h - kDiscInset, h - kDiscInset));
    painter.setPen(QPen(kDiscColour, 1));
    painter.setBrush(kDiscColour);
    painter.drawEllipse(disc);

    painter.setPen(Qt::white);
    painter.setFont(MakeFont(kNumberSize, true));
    painter.drawText(disc, Qt::AlignCenter | Qt::TextSingleLine, QString::number(m_index + 1));

    painter.setPen(Qt::black);
    painter.setFont(MakeFont(kTitleSize, true));
    // The disc occupies a square as wide as the band is high, so the texts start at x = h. The
    // title takes y 5 to 25 and the description wraps below it.
    painter.drawText(QRect(QPoint(h, 5), QPoint(w - kTextRight, 25)), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     ToQString(Translate(m_text.title)));
    painter.setFont(MakeFont(kDescriptionSize, false));
    painter.drawText(QRect(QPoint(h, 25), QPoint(w - kTextRight, h - 5)), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                     ToQString(Translate(m_text.description)));
}

} // namespace wizard
