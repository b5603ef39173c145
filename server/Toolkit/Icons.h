// The product's icons, drawn from server/Resources/Pictures/icons.svg, where each is a group with its name as id. GUI thread
// only.
#pragma once

#include <QIcon>
#include <string_view>

class CQVTreeObjectManager;

// "camera", or "folder+camera" for the first with the second in its corner. A null icon for an unknown name.
QIcon GetIcon(std::string_view name);

// Gives the manager the icon of every kind of node of the configuration tree.
void AddNodeIcons(CQVTreeObjectManager& manager);
