// The page of an intrusion alarm panel: its keypad, calendar, detectors, status lights, sirens, delay, message and recipients.
// The recipients change at once; the rest when the page is applied. GUI thread only, while the server is stopped.
#pragma once

#include "Pages/Automaton/AlertFields.h"
#include "Pages/Automaton/LogicModules.h"

class CQVPorteALARM;

// A list of points with a check box each.
class PointChecklist
{
public:
    PointChecklist() = default;
    explicit PointChecklist(CQVListView* list);

    void Fill(std::vector<CQVIOBasic*> points, const std::function<bool(const CQVIOBasic&)>& checked);
    std::vector<CQVIOBasic*> GetChecked() const; // in list order
    const std::vector<CQVIOBasic*>& GetPoints() const { return m_points; }

private:
    CQVListView* m_list = nullptr;
    std::vector<CQVIOBasic*> m_points;
};

class CQVPropPageAlarm final : public CQVMyPropertyPage
{
public:
    explicit CQVPropPageAlarm(const TLogicModules& modules);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    std::string_view FindRefusal() const; // empty when all is well
    bool IsSirenOutput(const CQVIOBasic* point) const;

    TLogicModules m_modules;
    CQVPorteALARM* m_gate = nullptr;
    CQVEdit* m_name;
    PointChoice m_keypad;
    QRadioButton* m_monostable;
    QRadioButton* m_bistable;
    CalendarChoice m_calendar;
    PointChecklist m_detectors;
    PointChoice m_armedLight;
    PointChoice m_disarmedLight;
    PointChecklist m_sirens;
    DurationField m_delay;
    CQVEdit* m_subject;
    CQVMultiLineEdit* m_message;
    std::unique_ptr<RecipientList> m_recipients;
};
