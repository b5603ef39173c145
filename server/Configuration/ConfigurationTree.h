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

std::string GetViewTemplate(ViewMode view); // for CQVTreeObjectManager::FillTree

// Whether the node stands for one of the model's lists, which gives it an identity although it holds no object.
bool StandsForList(const CQVTreeObject& node);
