// The pages of a virtual input and of a virtual output: a name, the input's behaviour, and a polarity that is kept but not shown.
// GUI thread only, while the server is stopped.
#pragma once

#include "Pages/QVMyPropertyPage.h"
#include "Toolkit/Form.h"

class CQVAutomate;
class CQVIOLogic;

class VirtualPointPage : public CQVMyPropertyPage
{
public:
    void SetObject(const CQVTreeObject& node) override;
    void Fill() override;
    bool Store() override;
    bool Delete(CQVObject* object) override;

protected:
    VirtualPointPage(CQVAutomate& automaton, bool input);

private:
    CQVAutomate& m_automaton;
    bool m_isInput;
    CQVIOLogic* m_point = nullptr;
    CQVEdit* m_name;
    CQVComboBox* m_behaviour = nullptr;
    CQVComboBox* m_polarity;
};

class CQVPropPageVirtualInput final : public VirtualPointPage
{
public:
    explicit CQVPropPageVirtualInput(CQVAutomate& automaton) : VirtualPointPage(automaton, true) {}
};

class CQVPropPageVirtualOutput final : public VirtualPointPage
{
public:
    explicit CQVPropPageVirtualOutput(CQVAutomate& automaton) : VirtualPointPage(automaton, false) {}
};
