// Follows the server from stopped, through the building of its catalogues, to started and perhaps to the rescue disk, and words
// that for the main window's status line, which also says while the recordings cannot be written. A plain value.
#pragma once

#include <cstdint>
#include <string>

class TRunState
{
public:
    void Advance(bool running, int buildProgress, bool onRescuePath, bool writeRefused = false);
    std::string GetText() const; // translated

private:
    enum class Phase
    {
        Stopped,
        Building,
        Started,
        OnRescuePath // until the server stops
    };

    Phase m_phase = Phase::Stopped;
    int m_buildProgress = 0;
    uint64_t m_startTime = 0;
    bool m_writeRefused = false; // now, while started
};
