// Which page each node of the configuration tree opens. Read on the GUI thread.
#pragma once

#include "Pages/QVMyPropertyPage.h"

class CQVMyApp;

// Makes a page and hands it the modules of the application that it works on.
using TPageFactory = std::unique_ptr<CQVMyPropertyPage> (*)(CQVMyApp& app);

// The same factory for all the nodes that share a page; that of the empty page for a node without one.
TPageFactory FindPageFactory(const CQVTreeObject& node);
