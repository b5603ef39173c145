#include "Servers/Overlays.h"

#include "Analyse/QVBubbleFilterAnalyseBasic.h"
#include "Bubble/Typed/QVBubbleOSD.h"
#include "Servers/CollectorRegistry.h"
#include "Store/QVBubbleStoreManager.h"
#include "Video/Graphics/QVGdi.h"
#include "Video/QVJpeg.h"

namespace
{

constexpr int kOverlayQuality = 70;

bool ReadPrimitives(const CQVBubble& record, OverlayPrimitives& primitives)
{
    return CQVBubbleOSD(record).GetPrimitives(primitives) && !primitives.empty();
}

} // namespace

bool GetLiveOverlay(const CollectorRegistry& registry, CQVGUID streamGUID, OverlayPrimitives& primitives)
{
    primitives.clear();
    const CQVBubbleFilterAnalyseBasic* engine = registry.FindAnalysis(streamGUID, CollectorKind::EventAnalytics);
    const DistributorPtr output = engine ? engine->GetOutput(0) : nullptr;
    CQVBubble newest;
    return output && output->ReadLast(newest) && ReadPrimitives(newest, primitives);
}

bool GetRecordedOverlay(const CollectorRegistry& registry, const CQVBubbleStoreManager& stores, CQVGUID streamGUID, uint64_t time,
                        OverlayPrimitives& primitives)
{
    primitives.clear();
    const CQVBubbleFilterAnalyseBasic* engine = registry.FindAnalysis(streamGUID, CollectorKind::EventAnalytics);
    const StorePtr store = engine ? stores.FindStore(engine->GetGUID()) : nullptr;
    CQVBubble record;
    return store && store->ReadAt(time, -1, record).IsValid() && ReadPrimitives(record, primitives);
}

bool DrawOverlay(CQVBitmap& image, const OverlayPrimitives& primitives)
{
    CQVGdi surface;
    if (!surface.Create(image.GetWidth(), image.GetHeight()))
        return false;
    surface.DrawImage(image, surface.GetRect());
    for (const CQVGraphPrimitive& primitive : primitives)
        primitive.Draw(surface, surface.GetRect());
    return surface.CopyToImage(image);
}

void DrawOverlayOnJpeg(CQVBuffer& jpeg, const OverlayPrimitives& primitives)
{
    CQVJpeg image;
    CQVBitmap picture;
    if (!image.LoadBuffer(jpeg) || !image.Decode(picture) || !DrawOverlay(picture, primitives) ||
        !image.Encode(picture, kOverlayQuality))
        return;
    CQVBuffer encoded;
    if (image.Save(encoded))
        jpeg = std::move(encoded);
}
