#include "Wizard/QVPropPageWizardRecapitulatif.h"

#include "App/QVMyApp.h"
#include "Toolkit/Form.h"
#include "Wizard/QVDialWizard.h"

CQVPropPageWizardRecapitulatif::CQVPropPageWizardRecapitulatif()
{
    Form form(this);
    m_log = form.Add<CQVMultiLineEdit>("log", {});
    m_log->setReadOnly(true);
    m_log->setLineWrapMode(QPlainTextEdit::NoWrap);
}

CQVPropPageWizardRecapitulatif::~CQVPropPageWizardRecapitulatif()
{
    if (m_plan)
        m_plan->Stop();
}

void CQVPropPageWizardRecapitulatif::Fill()
{
    ClearLog();
    for (const std::string& line : ComposeWizardSummary(GetData()))
        AppendLine(line);
}

// The press that starts the plan never ends the wizard, however soon the plan's thread is done: the operator reads the report
// and closes with "Fermer".
bool CQVPropPageWizardRecapitulatif::Store()
{
    if (!m_plan)
    {
        StartPlan();
        return false;
    }
    return m_plan->HasEnded();
}

void CQVPropPageWizardRecapitulatif::ClearLog()
{
    m_log->clear();
}

void CQVPropPageWizardRecapitulatif::AppendLine(const std::string& line)
{
    m_log->AppendText(m_log->document()->isEmpty() ? line : '\n' + line);
}

void CQVPropPageWizardRecapitulatif::StartPlan()
{
    CQVDialWizard& wizard = GetWizard();
    // Each call comes from the plan's thread and is carried out on this one, unless the page is gone by then.
    const auto later = [this](auto action) { QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection); };
    TWizardPlanEvents events{
        .appendLine = [this, later](const std::string& line) { later([this, line] { AppendLine(line); }); },
        .enableButtons =
            [&wizard, later](TWizardButtons buttons) {
                later([&wizard, buttons] { wizard.EnableButtons(buttons.previous, buttons.next, buttons.cancel); });
            },
        .setNextText = [&wizard, later](const std::string& text) { later([&wizard, text] { wizard.SetNextText(text); }); },
        .journal = [&app = wizard.GetApplication()](const std::string& text) { app.AppLog({}, "CONFIG", {}, {}, text); },
    };
    m_plan = std::make_unique<CQVWizardPlan>(GetData(), wizard.GetNetwork(), wizard.GetInstaller(), std::move(events));
    m_plan->Start();
}
