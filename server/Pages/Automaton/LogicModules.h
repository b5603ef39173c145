// What the pages of gates, alarms and alerts work on: the automaton and the lists that their inputs, outputs, calendars,
// recipients, cameras and destinations are chosen from. The page table hands it to each such page at its making; every list
// belongs to the application and outlives the pages. GUI thread only, while the server is stopped.
#pragma once

#include <vector>

class CQVAutomate;
class CQVListAlarm;
class CQVListBubbleFilterAnalyse;
class CQVListCalendar;
class CQVListContact;
class CQVListFTPAlert;
class CQVListIOBasic;
class CQVVideoBasic;

struct TLogicModules
{
    CQVAutomate& automaton;
    const CQVListIOBasic& inputs;
    const CQVListIOBasic& outputs;
    const CQVListIOBasic& allPoints;
    const CQVListCalendar& calendars;
    const CQVListContact& contacts;
    const std::vector<CQVVideoBasic*>& cameras; // the first streams, as the last refresh left them
    const CQVListFTPAlert& ftpClients;
    const CQVListAlarm& receivers;              // the receiving centres
    const CQVListBubbleFilterAnalyse& analyses; // whose plate scenarios own points
};
