// The two rules that turn a measurement into an alert. Plain values, under their owner's lock.
#pragma once

#include "monitor/QVParams.h"
#include "monitor/commonfiles/System/QVTimeout.h"

#include <optional>

namespace Monitor
{

// Fires once a condition has held for t1, and then no more often than every t2.
class CQVTimeCondition
{
public:
    explicit CQVTimeCondition(CQVParams::TConditionTimes times = {}) : m_times(times) {}

    [[nodiscard]] bool Update(bool condition)
    {
        if (!condition)
            m_hold.reset();
        else if (!m_hold)
            m_hold.emplace(m_times.t1);
        return m_hold && m_hold->IsExpired() && m_gap.RestartIfExpired(m_times.t2);
    }

private:
    CQVParams::TConditionTimes m_times;
    std::optional<CQVTimeout> m_hold; // while the condition is true
    CQVTimeout m_gap;
};

// Fires once when a value falls to `down` or rises to `up`; each side is armed again only by the other.
struct CQVHysteresis
{
    int32_t down = 0;
    int32_t up = 0;
    bool armedUp = false;
    bool armedDown = false;
    bool firedDown = false;
    bool firedUp = false;

    void Update(int32_t value)
    {
        firedDown = armedDown && value <= down;
        if (firedDown)
            Arm(true);
        firedUp = armedUp && value >= up;
        if (firedUp)
            Arm(false);
    }

private:
    void Arm(bool upSide)
    {
        armedUp = upSide;
        armedDown = !upSide;
    }
};

} // namespace Monitor
