// The frame that the pages of alert gates share: the name, the trigger (event, timing, calendar and the camera whose pictures go
// with the alert), then the fields of each kind of alert, which a page adds to `Group()` and fills, checks and stores in its
// three hooks. GUI thread only, while the server is stopped.
#pragma once

#include "Automaton/QVAutomate.h"
#include "Pages/Automaton/AlertFields.h"
#include "Pages/Automaton/LogicModules.h"
#include "Pages/TextRules.h"
#include "Toolkit/Prompts.h"

template <class Gate>
class AlertGatePage : public CQVMyPropertyPage
{
public:
    void SetObject(const CQVTreeObject& node) final
    {
        m_gate = FindObject<Gate>(node);
        OnBound(*m_gate);
        Fill();
    }

    void Fill() final
    {
        m_name->SetText(m_gate->GetName());
        m_trigger.Fill(m_modules, *m_gate, m_gate->GetVideo());
        FillOwn(m_modules, *m_gate);
    }

    bool Store() final
    {
        if (const std::string_view refusal = FindRefusal(); !refusal.empty())
            return Refuse(refusal);
        const auto lock = m_modules.automaton.Lock();
        m_gate->SetName(m_name->GetText());
        m_trigger.Store(*m_gate);
        m_gate->SetVideo(m_trigger.GetCamera());
        StoreOwn(*m_gate);
        return true;
    }

    bool Delete(CQVObject* object) final { return DeleteGate(m_modules.automaton, object); }

protected:
    AlertGatePage(const TLogicModules& modules, std::string_view title)
        : CQVMyPropertyPage(kObjectPage), m_modules(modules), m_group(Form(this).AddGroup(title)),
          m_name(m_group.AddEdit("name",
                                 "Nom :", [this] { GetHost().SetSelectedItemText(GetGateLabel(*m_gate, m_name->GetText())); })),
          m_trigger(m_group, modules.analyses)
    {
    }

    Form& Group() { return m_group; }
    const TLogicModules& GetModules() const { return m_modules; }

    virtual void OnBound(Gate& /*gate*/) {}
    virtual void FillOwn(const TLogicModules& modules, const Gate& gate) = 0;
    virtual std::string_view FindOwnRefusal() const = 0; // empty when all is well
    virtual void StoreOwn(Gate& gate) = 0;               // under the automaton's lock, once every check passed

private:
    // The name and the event first, the durations last, as the message boxes have always come.
    std::string_view FindRefusal() const
    {
        for (const std::string_view refusal : {FindNameRefusal(m_name->text()), m_trigger.FindEventRefusal(), FindOwnRefusal()})
        {
            if (!refusal.empty())
                return refusal;
        }
        return m_trigger.FindDurationRefusal();
    }

    TLogicModules m_modules;
    Gate* m_gate = nullptr;
    Form m_group;
    CQVEdit* m_name;
    AlertTriggerFields m_trigger;
};
