// Where a PTZ manager stands in its automatic mode. Private to the manager, and guarded by its lock.
// It names steps, presets and streams by index or GUID, since the operator may delete them at any time.
// Whichever thread holds that lock may touch it; the manager's own thread walks it.
#pragma once

#include "Periphs/PTZ/QVPTZBasic.h"

#include <set>

struct CQVPTZBasic::Walk
{
    enum class Phase
    {
        BeforeStep,
        Travel,
        View
    };

    bool goesToStartPreset = false;
    std::optional<CQVGUID> requestedTour;
    Phase phase = Phase::BeforeStep;
    int step = 0;
    CQVTimeout phaseTime;
    CQVGUID presetReached; // where the walk last sent the camera
    std::set<CQVGUID> aimedViews;
    std::set<CQVGUID> presetsPassedOver; // of an unknown position, said once a start

    bool operatorHasControl = false;
    bool operatorMoved = false;
    CQVGUID operatorVideo;
    CQVTimeout operatorTime;

    DistributorPtr virtualCamera; // the one in view; null for none
    bool awaitsKeyFrame = true;
    CQVRingCursor cursor;
};
