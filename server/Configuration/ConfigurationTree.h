// The tree of everything that the configuration dialog can edit, and the three views of it. The tree holds more than any view
// shows. It only reads the model, on the GUI thread.
#pragma once

#include "Toolkit/QVTreeObject.h"

class CQVMyApp;

enum class ViewMode
{
    General,
    Running,
    Videos
};

// Fills `root` anew. A node that still stands for the same thing stays the same node.
void BuildConfigurationTree(CQVTreeObject& root, const CQVMyApp& app, ViewMode view);

// For CQVTreeObjectManager::FillTree. `advanced` adds, to the general view, the advanced section and the audit log's recording.
std::string GetViewTemplate(ViewMode view, bool advanced = false);

// Whether the node stands for one of the model's lists, which gives it an identity although it holds no object.
bool StandsForList(const CQVTreeObject& node);
