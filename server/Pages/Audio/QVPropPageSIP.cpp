#include "Pages/Audio/QVPropPageSIP.h"

#include "Pages/PortValidator.h"
#include "Periphs/Audio/QVSIPBasic.h"
#include "Toolkit/Prompts.h"

#include <QTimer>

CQVPropPageSIP::CQVPropPageSIP() : CQVMyPropertyPage(kSettingsPage)
{
    Form form(this);
    Form group = form.AddGroup("SIP");
    m_port = group.AddNumber("port", "Port :");
    m_port->setValidator(MakeChild<PortValidator>(m_port));
    Form usage = group.AddGroup("Usage");
    m_audioIn = usage.AddCheck("audioIn", "Audio In", [this] { OnUsageClicked(*m_audioIn, m_call->GetAudioIn()); });
    m_audioOut = usage.AddCheck("audioOut", "Audio Out", [this] { OnUsageClicked(*m_audioOut, m_call->GetSpeaker()); });
}

void CQVPropPageSIP::SetObject(const CQVTreeObject& node)
{
    m_call = FindObject<CQVSIPBasic>(node);
    Fill();
}

void CQVPropPageSIP::Fill()
{
    m_port->SetNumber(m_call->GetPort());
    m_audioIn->setChecked(m_call->GetAudioIn() != nullptr);
    m_audioOut->setChecked(m_call->GetSpeaker() != nullptr);
}

// An object that stays keeps its settings.
bool CQVPropPageSIP::Store()
{
    if (m_port->text().isEmpty())
        return Refuse("Vous devez saisir numéro de port.");
    m_call->SetPort(static_cast<uint16_t>(m_port->GetNumber()));
    if (m_audioIn->isChecked() && !m_call->GetAudioIn())
        m_call->CreateAudioIn();
    else if (!m_audioIn->isChecked() && m_call->GetAudioIn())
        m_call->DeleteAudioIn();
    if (m_audioOut->isChecked() && !m_call->GetSpeaker())
        m_call->CreateSpeaker();
    else if (!m_audioOut->isChecked() && m_call->GetSpeaker())
        m_call->DeleteSpeaker();
    return true;
}

// The tree gains or loses the call's audio nodes, and shows a new one; a refusal rebuilds it all the same, which shows what is
// stored. An object goes with its settings and its recording's, so the operator is asked first.
void CQVPropPageSIP::OnUsageClicked(QCheckBox& box, const CQVFluxBasic* object)
{
    if (!box.isChecked() && object && !AskToDelete(this, object->GetName(), "cet élément"))
        return box.setChecked(true);
    const bool added = box.isChecked() && !object;
    ApplyNow();
    QTimer::singleShot(0, this, [this, added] {
        GetHost().RebuildTree();
        if (added)
            GetHost().ExpandSelected();
    });
}
