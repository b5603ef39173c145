/*
 * Paints a picture with texts over it and, in loading mode, keeps it up while the application
 * starts. The first showEvent starts a timer and the loader thread; Load stores the result and
 * then raises m_loaded, which OnTimer polls on the GUI thread to close the window. Those two
 * atomics carry the outcome between the threads. Until then done() swallows every attempt to
 * close. Painting and mouse handling both take the link's place from Locate, so the clickable area
 * matches the drawn text.
 */
#include "Toolkit/QVAboutDialog.h"

#include "System/App/QVApp.h"
#include "System/Resources.h"
#include "Toolkit/Prompts.h"
#include "Toolkit/Widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSvgRenderer>

using namespace std::chrono_literals;

namespace
{

constexpr QSize kDefaultSize(400, 300);
constexpr int kMinimumDisplayMs = 1000;
constexpr int kCornerRadius = 10;
constexpr int kTextHeight = 16;
constexpr int kMargin = 10;
constexpr int kStatusOffset = 23; // from the left edge, and above the link

// Five sixths of the line height become the font's pixel size, rounded down: 48 gives 40 and 16
// gives 13. The height must be at least 2, since Qt rejects a size of 0.
QFont MakeFont(int lineHeight, bool bold, bool underline = false)
{
    QFont font;
    font.setPixelSize(lineHeight * 5 / 6);
    font.setBold(bold);
    font.setUnderline(underline);
    return font;
}

QFont GetLinkFont()
{
    return MakeFont(kTextHeight, true, true);
}

} // namespace

CQVAboutDialog::CQVAboutDialog(QWidget* parent) : CQVDialog("À propos", parent)
{
    setWindowFlag(Qt::FramelessWindowHint);
    // Without tracking, move events come only while a button is held, and neither the hand cursor
    // nor the close box would react to hovering.
    setMouseTracking(true);
    setFixedSize(kDefaultSize);
    if (const CQVApp* app = GetApp())
    {
        m_look.title.text = app->GetName();
        m_look.version.text = app->GetVersion().ToString();
    }
}

void CQVAboutDialog::Setup(int pictureResource, Mode mode, std::vector<std::string> arguments)
{
    const auto bytes = FindEmbeddedResource(pictureResource, "SVG");
    m_picture = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), std::ssize(bytes));
    const QSvgRenderer picture(m_picture);
    setFixedSize(picture.isValid() ? picture.defaultSize() : kDefaultSize);
    // Centring uses rect(), so the size has to be fixed before this. An invalid picture has left
    // the default 400 by 300.
    move(screen()->availableGeometry().center() - rect().center());
    m_mode = mode;
    m_arguments = std::move(arguments);
    // The window title is taken here, so a title text changed through GetLook must be set before
    // Setup.
    if (IsLoading())
        SetPlainText(this, m_look.title.text);
}

void CQVAboutDialog::showEvent(QShowEvent* event)
{
    CQVDialog::showEvent(event);
    if (m_look.rounded)
    {
        QPainterPath outline;
        outline.addRoundedRect(rect(), kCornerRadius, kCornerRadius);
        setMask(outline.toFillPolygon().toPolygon());
    }
    // m_shownFor becomes valid at the first show, so showing the splash again starts neither a
    // second timer nor a second load.
    if (!IsLoading() || m_shownFor.isValid())
        return;
    m_shownFor.start();
    raise();
    StartTimer(this, 200ms, [this] { OnTimer(); })->setTimerType(Qt::PreciseTimer);
    // If the thread cannot start, the load counts as finished with a false result, and the timer
    // still closes the window.
    if (!m_loader.Start())
        m_loaded = true;
}

bool CQVAboutDialog::Load()
{
    if (!m_loaded)
    {
        // The result is stored before m_loaded, because the window may close, and its owner read
        // the result, as soon as the flag is seen. The application object must exist by then.
        m_loadResult = GetApp()->Start(m_arguments);
        m_loaded = true;
    }
    return false;
}

void CQVAboutDialog::OnTimer()
{
    // Repaints at each tick so that a changing GetStatusText shows.
    update();
    // A load that takes 300 ms still leaves the splash up until the first tick at or after 1000
    // ms. The base class's done is called because the override does nothing while loading.
    if (m_loaded && m_shownFor.elapsed() >= kMinimumDisplayMs && isVisible())
        CQVDialog::done(Accepted);
}

// QDialog's accept and reject both end here, so Enter, Escape and clicks are all ignored during
// loading.
void CQVAboutDialog::done(int result)
{
    if (!IsLoading())
        CQVDialog::done(result);
}

void CQVAboutDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        accept();
    else
        CQVDialog::keyPressEvent(event);
}

void CQVAboutDialog::mouseMoveEvent(QMouseEvent* event)
{
    setCursor(GetLinkRect().contains(event->pos()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (std::exchange(m_highlight, GetCloseBox().contains(event->pos())) != m_highlight)
        update();
}

void CQVAboutDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (GetLinkRect().contains(event->pos()))
        OpenWebAddress(m_look.link.text.find("://") == std::string::npos ? "http://" + m_look.link.text : m_look.link.text);
    else
        accept();
}

// Shifts a text left so that it ends 10 pixels before the right edge: at x 335 in a 400 pixel
// window, a text 100 wide moves to 290. A hidden or empty item gives an empty rectangle, which no
// mouse position hits.
QRect CQVAboutDialog::Locate(const TItem& item, const QFont& font) const
{
    if (!item.visible || item.text.empty())
        return {};
    const QSize size = QFontMetrics(font).size(Qt::TextSingleLine, ToQString(item.text));
    return {{std::min(item.position.x(), width() - kMargin - size.width()), item.position.y()}, size};
}

QRect CQVAboutDialog::GetLinkRect() const
{
    return Locate(m_look.link, GetLinkFont());
}

void CQVAboutDialog::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QSvgRenderer(m_picture).render(&painter, rect());
    DrawItem(painter, m_look.title, MakeFont(m_look.titleHeight, false));
    DrawItem(painter, m_look.version, MakeFont(kTextHeight, true));
    // The status line hangs on the link's position, even when the link is hidden: with the default
    // y of 270 it starts at 247.
    DrawItem(painter, {.text = GetStatusText(), .position = {kStatusOffset, m_look.link.position.y() - kStatusOffset}},
             MakeFont(kTextHeight - 1, false));
    DrawItem(painter, m_look.link, GetLinkFont());
    if (m_look.closeBoxVisible && !IsLoading())
        DrawCloseBox(painter);
}

void CQVAboutDialog::DrawItem(QPainter& painter, const TItem& item, const QFont& font) const
{
    if (!item.visible)
        return;
    painter.setFont(font);
    painter.setPen(ToQColor(item.color));
    painter.drawText(Locate(item, font), Qt::TextDontClip | Qt::TextSingleLine, ToQString(item.text));
}

void CQVAboutDialog::DrawCloseBox(QPainter& painter) const
{
    const QColor color = ToQColor(m_look.closeBoxColor);
    const QRectF box = GetCloseBox();
    painter.setPen(color);
    painter.drawRect(box);
    // A second frame one pixel further in makes the border look thicker under the mouse.
    if (m_highlight)
        painter.drawRect(box.adjusted(1, 1, -1, -1));
    const QRectF cross = box.adjusted(4, 4, -4, -4);
    painter.setPen(QPen(color, 2));
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.bottomLeft(), cross.topRight());
}
