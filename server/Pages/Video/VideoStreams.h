// What the video pages and their dialogs ask of a camera's streams. A refresh of the application may replace any stream object,
// so they keep GUIDs across one. GUI thread only.
#pragma once

#include "Periphs/QVPeriphBasic.h"

// Translated on display.
inline constexpr std::array<std::string_view, 2> kStreamTitles{"Flux 1 (enregistrement)", "Flux 2 (analyse)"};

// The first streams of the application's list, which a refresh fills again.
using TVideoList = std::vector<CQVVideoBasic*>;

CQVVideoBasic* FindVideo(const TVideoList& videos, CQVGUID guid); // null once the stream is gone
CQVVideoBasic* FindSecondStream(const CQVVideoBasic& first);      // null unless the device uses one

// What may be set on that stream with its current codec: nothing while the camera keeps its own parameters.
TVideoCodecCaps GetAdjustableCaps(const CQVPeriphBasic& device, int index);
TCapabilityList GetAdjustableRotations(const CQVPeriphBasic& device);

std::string DescribeResolution(ResolutionId id); // "640x480 (4:3)"
