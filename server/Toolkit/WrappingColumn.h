// A column of a list whose long texts wrap onto more lines, higher rows, rather than being cut with an ellipsis or running past
// the edge of the view: a stream's state with its reason, a device's point with its owner. GUI thread only.
#pragma once

class QTreeView;

// The column takes the room that the others leave; the view measures its rows again whenever the column changes width.
void WrapColumn(QTreeView& view, int column);
