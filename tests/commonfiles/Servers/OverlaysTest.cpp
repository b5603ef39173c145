#include "Servers/Overlays.h"
#include "Analyse/QVBubbleFilterAnalyseBasic.h"
#include "Bubble/Typed/QVBubbleOSD.h"
#include "Servers/CollectorRegistry.h"
#include "Video/QVJpeg.h"
#include "commonfiles/Servers/RealTime/RealTimeRig.h"
#include "support/Bitmaps.h"

#include <gtest/gtest.h>

namespace
{

constexpr CQVGUID kCamera{21, 21};
constexpr CQVGUID kEngine{22, 22};
constexpr TColor kRed = MakeColor(255, 0, 0);

// An analytics engine of the test's own: what it publishes is what the test gives it.
class Engine : public CQVBubbleFilterAnalyseBasic
{
public:
    AnalyseType GetType() const override { return AnalyseType::Motion; }
};

CQVBubble Drawing(int milliseconds, float right)
{
    return MakeBubble<CQVBubbleOSD>(milliseconds, [right](CQVBubbleOSD& bubble) {
        CQVGraphPrimitive rectangle;
        rectangle.SetRectangle(0, 0, right, 5, "ffff0000", "solid", 1);
        bubble.SetPrimitives({&rectangle, 1});
    });
}

OverlayPrimitives PrimitivesOf(const CQVBubble& drawing)
{
    OverlayPrimitives primitives;
    EXPECT_TRUE(CQVBubbleOSD(drawing).GetPrimitives(primitives));
    return primitives;
}

class Overlays : public RealTime
{
protected:
    Overlays()
    {
        m_engine.SetGUID(kEngine);
        m_engine.SetStream(kCamera);
        registry.Add({CollectorKind::EventAnalytics, kEngine, kCamera, "engine", {}, &m_engine});
    }

    void Publish(const CQVBubble& bubble) { m_engine.GetOutput(0)->Add(bubble); }

    CollectorRegistry registry;

private:
    Engine m_engine;
};

TEST_F(Overlays, TheNewestDrawingOfTheStreamsEngine)
{
    OverlayPrimitives primitives;
    EXPECT_FALSE(GetLiveOverlay(registry, kCamera, primitives));
    Publish(Drawing(100, 2));
    Publish(Drawing(200, 4));
    ASSERT_TRUE(GetLiveOverlay(registry, kCamera, primitives));
    EXPECT_EQ(primitives, PrimitivesOf(Drawing(200, 4)));
    EXPECT_FALSE(GetLiveOverlay(registry, CQVGUID{9, 9}, primitives));
    EXPECT_TRUE(primitives.empty());
}

TEST_F(Overlays, TheRecordedDrawingAtOrBeforeATime)
{
    Record({Drawing(100, 2), Drawing(300, 4)}, kEngine);
    OverlayPrimitives early;
    OverlayPrimitives late;
    EXPECT_FALSE(GetRecordedOverlay(registry, stores, kCamera, At(50), early));
    ASSERT_TRUE(GetRecordedOverlay(registry, stores, kCamera, At(200), early));
    ASSERT_TRUE(GetRecordedOverlay(registry, stores, kCamera, At(900), late));
    EXPECT_EQ(early, PrimitivesOf(Drawing(100, 2)));
    EXPECT_EQ(late, PrimitivesOf(Drawing(300, 4)));
    EXPECT_FALSE(GetRecordedOverlay(registry, stores, CQVGUID{9, 9}, At(200), early));
}

TEST_F(Overlays, DrawingsAreBurntIntoThePicture)
{
    Publish(Drawing(100, 5));
    OverlayPrimitives primitives;
    ASSERT_TRUE(GetLiveOverlay(registry, kCamera, primitives));
    CQVBitmap picture = test::MakeBitmap(40, 30, kColorBlack);
    ASSERT_TRUE(DrawOverlay(picture, primitives));
    size_t red = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            red += picture.GetPixel(x, y) == kRed ? 1 : 0;
    EXPECT_GT(red, 0u);
    EXPECT_LT(red, 40u * 30u);

    CQVJpeg jpeg;
    ASSERT_TRUE(jpeg.Encode(test::MakeBitmap(40, 30, kColorBlack), 90));
    CQVBuffer bytes;
    ASSERT_TRUE(jpeg.Save(bytes));
    const CQVBuffer plain = bytes;
    DrawOverlayOnJpeg(bytes, primitives);
    EXPECT_NE(bytes, plain);
    CQVBuffer broken(AsBytes("not a picture"));
    DrawOverlayOnJpeg(broken, primitives);
    EXPECT_EQ(broken.GetText(), "not a picture");
}

} // namespace
