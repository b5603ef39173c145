/*
 * Turns a request to the application object into an optional picture, empty on any failure.
 */
#include "Alarm/LiveImage.h"

#include "System/App/QVApp.h"

std::optional<TLiveImage> RequestLiveImage(CQVGUID camera)
{
    CQVApp* app = GetApp();
    TLiveImage image;
    image.camera = camera;
    if (camera.IsNull() || !app || !app->Request(kGetLiveJpeg, &image))
        return std::nullopt;
    return image;
}
