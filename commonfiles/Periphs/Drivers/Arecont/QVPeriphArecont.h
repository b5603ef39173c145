// The drivers of Arecont Vision cameras: one class, a row per model (ArecontRows.cpp). MJPEG over HTTP, H.264 over RTSP, both
// with the image settings in the query. Threads are as for CQVPeriphBasic; the path getters only read constants.
#pragma once

#include "Periphs/Drivers/VendorModelLists.h"

class IArecontPaths
{
public:
    static constexpr std::string_view kName = "IArecontPaths";

    virtual ~IArecontPaths() = default;
    // For the camera's stream number n: the bare name for 0, the name and n after it otherwise.
    virtual std::string GetSetPath(int stream) const = 0;
    virtual std::string GetMjpegPath(int stream) const = 0;
    virtual std::string GetH264Path(int stream) const = 0;
    virtual std::string GetImagePath(int stream) const = 0;
};

class CQVPeriphArecont : public CQVPeriphVendorModel, public IArecontPaths
{
public:
    explicit CQVPeriphArecont(TDeviceModel model) : CQVPeriphVendorModel(std::move(model)) {}

    std::string_view GetClassName() const override { return "CQVPeriphArecont"; }

    std::string GetSetPath(int stream) const override;
    std::string GetMjpegPath(int stream) const override;
    std::string GetH264Path(int stream) const override;
    std::string GetImagePath(int stream) const override;

    CQVVideoBasic* CreateVideo(std::string_view codec, int listIndex) override;
};
