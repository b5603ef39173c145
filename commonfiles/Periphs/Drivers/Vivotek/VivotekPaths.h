// What the Vivotek streams ask of their driver: the paths that depend on the model, its channel and the device's first stream.
// The driver answers them on the stream's own thread, from settings that change only while it is stopped.
#pragma once

#include "Periphs/StreamSettings.h"

#include <string>

class IVivotek8000Paths
{
public:
    static constexpr std::string_view kName = "IVivotek8000Paths";

    virtual ~IVivotek8000Paths() = default;
    virtual std::string GetRtspPath(const TVideoSettings& settings, int channel, int stream) const = 0;
    virtual std::string GetSetParamPath() const = 0;
};

class IVivotek7000Paths
{
public:
    static constexpr std::string_view kName = "IVivotek7000Paths";

    virtual ~IVivotek7000Paths() = default;
    virtual std::string GetStreamPath() const = 0; // by the codec of the device's first stream; empty for one it cannot stream
    virtual std::string GetSnapshotPath() const = 0;
};
