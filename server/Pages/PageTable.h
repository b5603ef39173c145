// Which page each node of the configuration tree opens. Read on the GUI thread.
#pragma once

#include "Pages/QVMyPropertyPage.h"

using TPageFactory = std::unique_ptr<CQVMyPropertyPage> (*)();

// The same factory for all the nodes that share a page; that of the empty page for a node without one.
TPageFactory FindPageFactory(const CQVTreeObject& node);
