// What the analytics pages work on, handed to them when the dialog makes them: the cameras that an analysis may watch and the
// list that owns the analysis filters. Read and changed on the GUI thread, while the server is stopped.
#pragma once

#include <vector>

class CQVListBubbleFilterAnalyse;
class CQVVideoBasic;

struct TAnalyticsModules
{
    const std::vector<CQVVideoBasic*>& videos; // the first streams, filled again at each refresh
    CQVListBubbleFilterAnalyse& filters;
};
