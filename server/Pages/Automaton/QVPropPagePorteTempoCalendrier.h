// The page of a timed gate: its name, its input, the output point that it drives, the calendar that allows it and its three
// durations. GUI thread only, while the server is stopped.
#pragma once

#include "Pages/Automaton/LogicModules.h"
#include "Pages/Automaton/QVPropPagePorteBasic.h"

class CQVCalendar;
class CQVListCalendar;
class CQVPorteTEMPOCALENDRIER;

// A combo of the calendars, after a none entry.
class CalendarChoice
{
public:
    CalendarChoice() = default;
    CalendarChoice(CQVComboBox* combo, std::string_view none) : m_combo(combo), m_none(none) {}

    void Fill(const CQVListCalendar& calendars);
    void Select(const CQVIOBasic* point); // the calendar whose point that is
    CQVIOBasic* GetSelectedPoint() const; // null for none

private:
    CQVComboBox* m_combo = nullptr;
    std::string m_none;
    std::vector<CQVCalendar*> m_calendars;
};

class CQVPropPagePorteTempoCalendrier final : public CQVMyPropertyPage
{
public:
    explicit CQVPropPagePorteTempoCalendrier(const TLogicModules& modules);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    std::string_view FindRefusal(bool durationsFit) const; // empty when all is well
    void OnNewOutput();

    TLogicModules m_modules;
    CQVPorteTEMPOCALENDRIER* m_gate = nullptr;
    CQVEdit* m_name;
    PointChoice m_input;
    SilentInputsNote m_silent;
    GateOutputRow m_output;
    DurationField m_time;
    CalendarChoice m_calendar;
    DurationField m_interAlert;
    DurationField m_hold;
};
