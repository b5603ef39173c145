/*
 * Checks the drawing code by the pixels it leaves. A test draws on a surface of 100 by 100 pixels,
 * copies it into a bitmap and compares the smallest box around the non-black pixels, or single
 * pixels, with fixed values. Black therefore has to be the background wherever the box is used.
 * The tests further down treat caption bands the same way, and check the runtime and the text
 * helpers without a surface.
 */
#include "System/Values/QVMask.h"
#include "Video/Graphics/GraphicsRuntime.h"
#include "Video/Graphics/QVGdi.h"
#include "Video/Graphics/QtText.h"
#include "support/Bitmaps.h"
#include "support/LogCapture.h"

#include <QImage>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace test;

namespace
{

constexpr TColor kRed = MakeColor(255, 0, 0);
constexpr const char* kRedText = "ffff0000";

// The box of all that is not black inside `area`; right and bottom are excluded.
TRect InkBox(const CQVBitmap& bitmap, const TRect& area)
{
    // The box starts inside out, so that the first pixel found sets all four sides. Its right side
    // is then at least 1, which leaves 0 as the sign that nothing was found. This needs an area
    // without negative coordinates.
    TRect box{area.right, area.bottom, 0, 0};
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (bitmap.GetPixel(x, y) != kColorBlack)
                box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x + 1), std::max(box.bottom, y + 1)};
    return box.right == 0 ? TRect{} : box;
}

class Drawing : public testing::Test
{
protected:
    Drawing() { m_surface.Create(100, 100); }

    CQVBitmap Snapshot() const
    {
        CQVBitmap bitmap;
        EXPECT_TRUE(m_surface.CopyToImage(bitmap));
        return bitmap;
    }

    TRect Ink() const { return InkBox(Snapshot(), m_surface.GetRect()); }

    // On a fresh surface, in a frame whose units are pixels.
    void Draw(const std::function<void(CQVGraphPrimitive&)>& set, const TRectF& frame = {0, 0, 100, 100})
    {
        CQVGraphPrimitive primitive;
        set(primitive);
        primitive.SetFrame(frame);
        m_surface.Clear(kColorBlack);
        primitive.Draw(m_surface, m_surface.GetRect());
    }

    // The runtime is declared before the surface, so it exists when the surface is made and
    // outlives it.
    GraphicsRuntime m_runtime;
    CQVGdi m_surface;
};

TEST_F(Drawing, LinesLeaveOutTheirLastPixelInEveryDirection)
{
    m_surface.SetPen(LineStyle::Solid, 1, kRed);
    // From (10, 10) to (20, 10) the pixels 10 to 19 are set, so the box ends at 20; to (0, 10)
    // they run from 10 down to 1, so it begins at 1. A line to its own start has no pixel left.
    const std::pair<TPoint, TRect> cases[]{{{20, 10}, {10, 10, 20, 11}}, {{0, 10}, {1, 10, 11, 11}},   {{10, 0}, {10, 1, 11, 11}},
                                           {{20, 20}, {10, 10, 20, 20}}, {{11, 10}, {10, 10, 11, 11}}, {{10, 10}, {}}};
    for (const auto& [end, ink] : cases)
    {
        m_surface.Clear(kColorBlack);
        m_surface.MoveTo(10, 10);
        m_surface.LineTo(end.x, end.y);
        EXPECT_EQ(Ink(), ink) << end.x << "," << end.y;
    }
}

TEST_F(Drawing, EachPrimitiveCoversItsPixels)
{
    // The box cannot tell an upright triangle from an inverted one, so `painted` must also be red
    // and `bare` must have stayed black.
    struct Case
    {
        std::function<void(CQVGraphPrimitive&)> set;
        TRect ink;
        TPoint painted;
        TPoint bare;
    };
    const auto marker = [](const char* name) { return [name](auto& p) { p.SetMarker(name, 50, 50, kRedText, 8); }; };
    // The corners are handed over in reverse, (30, 40) before (10, 20), and the box must come out
    // ordered all the same. An outline lies on the far edges and so reaches 31 and 41, while a
    // plain fill ends at 30 and 40.
    const auto rectangle = [](const char* fill) {
        return [fill](auto& p) { p.SetRectangle(30, 40, 10, 20, kRedText, fill, 1); };
    };
    const auto polygon = [](const char* fill) {
        return [fill](auto& p) { p.SetPolygon("10,10,50,10,10,50", kRedText, fill, 1); };
    };
    // The arrowheads mirror each other: 16 pixels in from the first pixel at 10 is 26, and 16 back
    // from the last at 89 is 73. The polyline stays open, since (30, 30) on the straight way back
    // to its start is bare; the polygon closes, which (10, 30) shows. Markers of size 8 around 50
    // begin at 42.
    const Case cases[]{
        {[](auto& p) { p.SetPoint(7, 9, kRedText); }, {7, 9, 8, 10}, {7, 9}},
        {[](auto& p) { p.SetLine(10, 50, 90, 50, kRedText, "solid|stoparrow", 1); }, {10, 41, 90, 59}, {73, 41}, {26, 41}},
        {[](auto& p) { p.SetLine(10, 50, 90, 50, kRedText, "startarrow", 1); }, {10, 41, 90, 59}, {26, 41}, {73, 41}},
        {[](auto& p) { p.SetPolyline("10,10,50,10,50,50", kRedText, "", 1); }, {10, 10, 51, 50}, {50, 30}, {30, 30}},
        {rectangle("point"), {10, 20, 31, 41}, {30, 20}, {20, 20}},
        {rectangle("line"), {10, 20, 31, 41}, {30, 30}, {20, 30}},
        {rectangle("solid"), {10, 20, 30, 40}, {20, 30}},
        {rectangle("solidline"), {10, 20, 31, 41}, {20, 30}},
        {polygon("line"), {10, 10, 51, 51}, {10, 30}, {20, 20}},
        {polygon("solid"), {10, 10, 51, 51}, {20, 20}, {40, 40}},
        {[](auto& p) { p.SetEllipse(50, 50, 30, 10, 0, kRedText, "line", 1); }, {20, 40, 81, 61}, {50, 40}, {50, 50}},
        {marker("dot"), {50, 50, 51, 51}, {50, 50}},
        {marker("cross"), {42, 42, 58, 58}, {50, 43}, {45, 45}},
        {marker("xcross"), {42, 42, 59, 58}, {45, 45}, {50, 43}},
        {marker("triangle"), {42, 42, 59, 59}, {44, 57}, {44, 43}},
        {marker("triangleinv"), {42, 42, 59, 59}, {44, 43}, {44, 57}},
        {marker("hrectangle"), {42, 48, 58, 52}, {50, 50}},
        {marker("vrectangle"), {48, 42, 52, 58}, {50, 50}},
        {marker("square"), {42, 42, 58, 58}, {42, 42}},
        {marker("circle"), {42, 42, 58, 58}, {50, 42}, {50, 50}},
        {marker("disk"), {42, 42, 58, 58}, {50, 50}, {42, 42}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(&c - cases);
        Draw(c.set);
        const TRect ink = Ink();
        EXPECT_EQ(ink, c.ink) << ink.left << "," << ink.top << "," << ink.right << "," << ink.bottom;
        EXPECT_EQ(Snapshot().GetPixel(c.painted.x, c.painted.y), kRed);
        EXPECT_EQ(Snapshot().GetPixel(c.bare.x, c.bare.y), kColorBlack);
    }
    Draw(rectangle("blend"));
    EXPECT_EQ(Ink(), TRect{});

    // 0.785 radians is about 45 degrees. The long axis of 40 then passes through (70, 30), some 28
    // pixels up and to the right of the centre, because y grows downwards.
    Draw([](auto& p) { p.SetEllipse(50, 50, 40, 5, 0.785f, kRedText, "solid", 1); });
    EXPECT_EQ(Snapshot().GetPixel(70, 30), kRed) << "a positive angle turns counter-clockwise";
    EXPECT_EQ(Snapshot().GetPixel(70, 70), kColorBlack);
}

TEST_F(Drawing, APrimitiveIsMappedAndClippedToItsTarget)
{
    CQVGraphPrimitive primitive;
    primitive.SetRectangle(0, 0, 5, 5, kRedText, "solid", 1);
    // No frame is set here, and the origin lands in the middle of the target: 20 + 40 / 2 = 40 and
    // 10 + 80 / 2 = 50. The rectangle must end at the target's far edges.
    primitive.Draw(m_surface, {20, 10, 60, 90});
    EXPECT_EQ(Ink(), (TRect{40, 50, 60, 90}));
    m_surface.SetPixel(0, 0, kRed);
    EXPECT_EQ(Snapshot().GetPixel(0, 0), kRed);
}

TEST_F(Drawing, TextStandsOnItsPointAndIsDrawnFromAnyThread)
{
    std::jthread([&] { Draw([](auto& p) { p.SetText("Ég", 10, 60, kRedText, 20); }); }).join();
    const TRect ink = Ink();
    EXPECT_NEAR(ink.left, 12, 2);
    // The tail of the g ends near y = 60, so the point marks the lower edge of the text and not
    // its baseline.
    EXPECT_NEAR(ink.top, 60 - 26, 2);
    EXPECT_NEAR(ink.bottom, 59, 1);
}

TEST_F(Drawing, HostileNumbersDrawNothingOrLittle)
{
    for (const float bad : {NAN, INFINITY, -3e38f, 9e5f})
    {
        // Draw clears the surface first, so the ink check below sees the rectangle alone. The
        // drawings before it only have to return.
        Draw([=](auto& p) { p.SetLine(1, 1, bad, 5, kRedText, "dot|startarrow", 1); });
        Draw([=](auto& p) { p.SetLine(5, 5, 5, 5, kRedText, "startarrow", bad); });
        Draw([=](auto& p) { p.SetEllipse(5, 5, bad, bad, 1, kRedText, "solidline", bad); });
        Draw([=](auto& p) { p.SetEllipse(5, 5, 5, 5, bad, kRedText, "solid", 1); });
        Draw([=](auto& p) { p.SetMarker("disk", 5, 5, kRedText, bad); });
        Draw([=](auto& p) { p.SetText("x", 5, 95, kRedText, bad); });
        EXPECT_LE(m_surface.GetTextSize("x")->height, 100);
        Draw([=](auto& p) { p.SetRectangle(bad, 0, bad, 5, kRedText, "solid", 1); });
        EXPECT_EQ(Ink(), TRect{});
    }
    Draw([](auto& p) { p.SetPoint(0, 0, kRedText); }, {0, 0, 0, 0});
    EXPECT_EQ(Ink(), TRect{});
}

TEST_F(Drawing, ImagesAreCopiedStretchedAndBlended)
{
    CQVBitmap image = MakeBitmap(3, 2, kRed);
    PaintRect(image, {2, 1, 3, 2}, MakeColor(1, 2, 3));
    // The right side lies left of the left one. The width of -3 counts as 3 from x = 10, and
    // nothing is mirrored: source pixel (2, 1) arrives at (12, 11).
    m_surface.DrawImage(image, {10, 10, 7, 12});
    EXPECT_EQ(Ink(), (TRect{10, 10, 13, 12}));
    EXPECT_EQ(Snapshot().GetPixel(12, 11), MakeColor(1, 2, 3));
    m_surface.DrawImage(image, {0, 0, 30, 20});
    EXPECT_EQ(Snapshot().GetPixel(20, 10), MakeColor(1, 2, 3));
    EXPECT_EQ(Snapshot().GetPixel(19, 10), kRed);

    CQVBitmap veil = MakeBitmap(3, 1, kColorBlack, 4);
    veil.GetRow(0)[3] = 0;
    veil.GetRow(0)[7] = 128;
    m_surface.Clear(kColorWhite);
    // Each veil pixel becomes two wide, from 95, 97 and 99, and what lies above or right of the
    // surface is cut off. The middle one has alpha 128, and 255 * 127 / 256 rounds down to the
    // expected 126.
    m_surface.DrawImageAlpha(veil, {95, -1, 101, 1});
    EXPECT_EQ(Snapshot().GetPixel(96, 0), kColorWhite);
    EXPECT_EQ(Snapshot().GetPixel(97, 0), MakeColor(126, 126, 126));
    EXPECT_EQ(Snapshot().GetPixel(99, 0), kColorBlack);
    m_surface.DrawImage(veil, {0, 0, 3, 1});
    EXPECT_EQ(Snapshot().GetPixel(0, 0), kColorBlack) << "the fourth byte is ignored here";
}

TEST_F(Drawing, SurfaceIsCopiedToItsTargetPosition)
{
    m_surface.CreateForRect({4, 6, 6, 8});
    m_surface.Clear(kRed);
    QImage window(20, 20, QImage::Format_RGB32);
    window.fill(Qt::black);
    QPainter painter(&window);
    m_surface.CopyTo(painter);
    m_surface.StretchTo(painter, {10, 10, 20, 20}, {0, 0, 1, 1}, false);
    EXPECT_EQ(window.pixel(5, 7), qRgb(255, 0, 0));
    EXPECT_EQ(window.pixel(6, 7), qRgb(0, 0, 0));
    EXPECT_EQ(window.pixel(19, 19), qRgb(255, 0, 0));

    EXPECT_FALSE(m_surface.Create(100'000, 100'000));
    CQVBitmap bitmap;
    EXPECT_FALSE(m_surface.CopyToImage(bitmap));
}

TEST_F(Drawing, MaskIsTintedAndOutlined)
{
    CQVMask mask;
    // Mask coordinates run to 100,000 across the target, so this area is its left half and ends at
    // 10 + 80 / 2 = 50. The outline shows just outside, at x = 51 and y = 9.
    mask.AddArea(0, 0, 50'000, 100'000);
    // Here alpha is the share of the background that stays: 255 keeps the white, 0 gives the full
    // tint. Full channels come out as 254, as 255 * 255 / 256 rounds down.
    for (const auto& [alpha, tinted] : {std::pair{255, MakeColor(254, 254, 254)}, {0, MakeColor(254, 0, 0)}})
    {
        m_surface.Clear(kColorWhite);
        m_surface.DrawMask(mask, {10, 10, 90, 90}, kRed, alpha, true);
        EXPECT_EQ(Snapshot().GetPixel(30, 50), tinted);
        EXPECT_EQ(Snapshot().GetPixel(51, 50), kRed);
        EXPECT_EQ(Snapshot().GetPixel(30, 9), kRed);
        EXPECT_EQ(Snapshot().GetPixel(70, 50), kColorWhite);
    }
}

TEST_F(Drawing, TextIsMeasuredAndAligned)
{
    m_surface.SetArialFont(16);
    const TImageSize line = m_surface.GetTextSize("HH").value();
    EXPECT_TRUE(line.height == 15 || line.height == 16) << line.height;
    EXPECT_EQ(m_surface.GetTextSize("a\nb\nc", true)->height, 2 * line.height);

    const uint32_t centred = kTextCenter | kTextVCenter | kTextSingleLine;
    m_surface.SetTextColor(kColorWhite, kRed, false);
    const TRect extent = m_surface.DrawText(m_surface.GetRect(), "HH", centred | kTextMeasureOnly);
    EXPECT_EQ(Ink(), TRect{});
    m_surface.DrawText(m_surface.GetRect(), "HH", centred);
    EXPECT_NEAR(Ink().left, extent.left, 1);
    EXPECT_NEAR(Ink().bottom, extent.bottom, 1);
    EXPECT_NEAR(extent.left + extent.right, 100, 1);
    // x = 50 falls into the gap between the two letters, so the pixel shows background and no
    // stroke.
    EXPECT_EQ(Snapshot().GetPixel(50, extent.top + 1), kRed) << "the opaque background";
}

TEST_F(Drawing, CaptionBandBearsBothTexts)
{
    for (const auto& [width, band] : {std::pair{720, 16}, {721, 32}})
    {
        CQVBitmap image = MakeBitmap(width, 10, kRed, 4);
        // The image is source and target at once, and goes from four bytes per pixel to three on
        // the way.
        ASSERT_TRUE(AddCaptionBand(image, "Entrée g", "12:00", image));
        ASSERT_EQ(SizeOf(image), std::pair(width, 10 + band));
        EXPECT_EQ(image.GetBytesPerPixel(), 3);
        EXPECT_EQ(image.GetPixel(width - 1, 9), kRed);
        const TRect left = InkBox(image, {0, 10, width / 2, 10 + band});
        EXPECT_NEAR(left.left, 3, 1);
        EXPECT_GT(left.Height(), band * 2 / 3);
        EXPECT_NEAR(InkBox(image, {width / 2, 10, width, 10 + band}).right, width - 3, 1);
    }
}

// No fixture is used, so no runtime exists. The band of 16 rows is still added and the call
// succeeds.
TEST(GraphicsRuntime, WithoutOneTextIsLeftOut)
{
    const LogCapture log;
    CQVBitmap image = MakeBitmap(100, 10, kColorBlack);
    ASSERT_TRUE(AddCaptionBand(image, "left", "right", image));
    EXPECT_EQ(InkBox(image, {0, 0, 100, 26}), TRect{});
    EXPECT_TRUE(log.Contains("no graphics runtime"));
}

TEST(GraphicsRuntime, NeedsNoDisplayAndKeepsNumbersOutOfTheLocale)
{
    const TempDir locales;
    ASSERT_EQ(RunProgram({"localedef", "-i", "fr_FR", "-f", "ISO-8859-1", locales.Path("fr_FR")}).exitCode, 0);
    // Runs in the child process of EXPECT_EXIT, so the changed environment and locale do not reach
    // other tests. LC_ALL has to go because it overrides LC_NUMERIC.
    const auto startInFrance = [&] {
        for (const char* variable : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "LC_ALL"})
            unsetenv(variable);
        setenv("LOCPATH", locales.Path().c_str(), 1);
        setenv("LC_NUMERIC", "fr_FR", 1);
        setenv("LANG", "C.UTF-8", 1);
        // The decimal comma must be in force first, or the check after the runtime starts would
        // prove nothing.
        const bool isFrench = std::setlocale(LC_NUMERIC, "") && std::to_string(0.5) == "0,500000";
        const GraphicsRuntime runtime;
        std::_Exit(isFrench && !ChooseQtPlatform() && std::to_string(0.5) == "0.500000" ? 0 : 1);
    };
    EXPECT_EXIT(startInFrance(), testing::ExitedWithCode(0), "");
}

TEST(QtText, ConvertsWindows1252AndKeepsOtherScripts)
{
    EXPECT_EQ(ToQString("é€œ"), QString::fromUtf16(u"é€œ"));
    EXPECT_EQ(FromQString(QString::fromUtf16(u"é€œ")), "é€œ");
    const QString path = QString::fromUtf16(u"/home/\u0418\u4E2D");
    EXPECT_EQ(ToQString(FromQString(path)), path);
}

// A line may break after the dot of "H.265" as it may between words. Where text wraps, it does not, and only there.
TEST(QtText, ACodecNameStaysOnOneLineWhereTextWraps)
{
    const QString plain = QStringLiteral("Videocodec: H.265 und G.711, 16.32 KB");
    const auto pieces = [](const QString& text) {
        QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, text);
        QStringList lines;
        for (qsizetype start = 0; breaks.toNextBoundary() != -1; start = breaks.position())
            lines << text.mid(start, breaks.position() - start).remove(QChar(0x2060)).trimmed();
        return lines;
    };
    EXPECT_TRUE(pieces(plain).contains(QStringLiteral("H."))) << "the rules that the names need kept";
    const QString kept = KeepDottedNamesWhole(plain);
    // The helper may add U+2060, which forbids a break, but must change nothing else.
    EXPECT_EQ(QString(kept).remove(QChar(0x2060)), plain);
    const QStringList lines = pieces(kept);
    EXPECT_TRUE(lines.contains(QStringLiteral("H.265"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("und"))) << lines.join(u'|').toStdString();
    EXPECT_TRUE(std::ranges::any_of(lines, [](const QString& line) { return line.startsWith(u"G.711"); }));
    EXPECT_EQ(KeepDottedNamesWhole(QStringLiteral("16.32 KB, 1.5 s")), QStringLiteral("16.32 KB, 1.5 s"));
}

} // namespace
