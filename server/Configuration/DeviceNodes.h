// The nodes of the configuration tree that stand for one device and for what it owns. GUI thread only.
#pragma once

#include "Toolkit/QVTreeObject.h"

class CQVListBubbleFilterAnalyse;
class CQVPeriphBasic;

// The device's node and its whole sub-tree.
void AddDeviceNodes(CQVTreeObject& parent, CQVPeriphBasic& device, const CQVListBubbleFilterAnalyse& filters);

// Only the first streams of the device and of its channels, all directly under `parent`.
void AddDeviceVideoNodes(CQVTreeObject& parent, CQVPeriphBasic& device, const CQVListBubbleFilterAnalyse& filters);

// Nodes without an object, whose text is translated.
CQVTreeObject& AddFixedNode(CQVTreeObject& parent, std::string_view key, std::string_view french);
void AddRecordNode(CQVTreeObject& parent);
