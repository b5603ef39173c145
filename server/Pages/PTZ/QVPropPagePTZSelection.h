// The page of a PTZ selection: a gate that sends a camera to a preset, or starts a tour, when a logic point rises. A preset or
// tour that another selection drives is not offered. GUI thread only, while the server is stopped.
#pragma once

#include "Pages/ObjectChoice.h"
#include "Pages/QVMyPropertyPage.h"
#include "Toolkit/QVControls.h"

#include <optional>

class CQVAutomate;
class CQVListIOBasic;
class CQVPorteBasic;

class CQVPropPagePTZSelection final : public CQVMyPropertyPage
{
public:
    // The points are the application's lists of every point and of the outputs.
    CQVPropPagePTZSelection(CQVAutomate& automaton, const CQVListIOBasic& points, const CQVListIOBasic& outputs);

    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

private:
    void FillChoices();

    CQVAutomate& m_automaton;
    const CQVListIOBasic& m_points;
    const CQVListIOBasic& m_outputs;
    CQVPorteBasic* m_gate = nullptr;
    bool m_filling = false;
    CQVEdit* m_name;
    CQVComboBox* m_eventList;
    CQVComboBox* m_targetList;
    std::optional<ObjectChoice> m_event;
    std::optional<ObjectChoice> m_target;
};
