#include "Pages/Automaton/QVPropPageAlertFTP.h"

#include "App/QVMyApp.h"
#include "Automaton/Gates/QVPorteAlerts.h"
#include "Automaton/QVAutomate.h"
#include "Pages/TextRules.h"
#include "Toolkit/Prompts.h"

namespace
{

constexpr int32_t kRates[] = {25, 20, 15, 12, 10, 8, 6, 5, 4, 3, 2, 1};

} // namespace

CQVPropPageAlertFTP::CQVPropPageAlertFTP() : CQVMyPropertyPage(kObjectPage)
{
    Form form(this);
    Form group = form.AddGroup("Alerte FTP");
    m_name = group.AddEdit("name", "Nom :", [this] { GetHost().SetSelectedItemText(GetGateLabel(*m_gate, m_name->GetText())); });
    m_trigger = AlertTriggerFields(group);
    Form client = group.AddGroup("Client FTP");
    m_destination = ObjectChoice(*client.AddNameCombo("destination", "Client FTP :"), "----------");
    m_subFolder = client.AddEdit("subFolder", "Créer un sous-répertoire :");
    m_fileName = client.AddEdit("fileName", "Nom du fichier :");
    m_preBuffer = client.AddNumber("preBuffer", "Pré-buffer :", "s");
    m_postBuffer = client.AddNumber("postBuffer", "Post-buffer :", "s");
    m_rate = client.AddNameCombo("rate", "Fréquence d'image :");
    m_rate->AddItem("Pas de limitation", 0); // not translated
    for (const int32_t rate : kRates)
        m_rate->AddItem(std::to_string(rate) + " image(s) par seconde", rate); // not translated
    m_makeVideo = client.AddCheck("makeVideo", "Fabriquer un fichier AVI");
}

void CQVPropPageAlertFTP::SetObject(const CQVTreeObject& node)
{
    m_gate = FindObject<CQVPorteFTPALERT>(node);
    Fill();
}

bool CQVPropPageAlertFTP::Apply(bool write)
{
    if (write)
        return Store();
    Fill();
    return true;
}

bool CQVPropPageAlertFTP::Delete(CQVObject* object)
{
    return DeleteGate(GetApplication().GetAutomate(), object);
}

// A destination that is gone shows none; a rate that the list lacks shows none and is kept.
void CQVPropPageAlertFTP::Fill()
{
    const CQVMyApp& app = GetApplication();
    m_name->SetText(m_gate->GetName());
    m_trigger.Fill(app, *m_gate, m_gate->GetVideo());

    m_destination.Fill(app.GetFTPAlertList(), m_gate->GetFTP());

    const CQVFTPAlert::TCapture& capture = m_gate->GetCapture();
    m_preBuffer->SetNumber(capture.preMs / 1000);
    m_postBuffer->SetNumber(capture.postMs / 1000);
    if (!m_rate->SelectValue(capture.fps))
        m_rate->setCurrentIndex(-1);
    m_makeVideo->setChecked(capture.makeVideo);
    m_subFolder->SetText(capture.folderPattern);
    m_fileName->SetText(capture.filePattern);
}

std::string_view CQVPropPageAlertFTP::FindRefusal() const
{
    for (const std::string_view refusal : {FindNameRefusal(m_name->text()), m_trigger.FindEventRefusal()})
    {
        if (!refusal.empty())
            return refusal;
    }
    if (m_fileName->text().isEmpty())
        return "Le nom du fichier ne doit pas être vide.";
    if (m_preBuffer->GetNumber() + m_postBuffer->GetNumber() > kMaxBufferSeconds)
        return "La durée du pré/post-buffer ne peut pas excéder 10 secondes.";
    if (!AreWindows1252({m_subFolder, m_fileName}))
        return kUnsupportedText;
    return m_trigger.FindDurationRefusal();
}

bool CQVPropPageAlertFTP::Store()
{
    if (const std::string_view refusal = FindRefusal(); !refusal.empty())
    {
        ShowMessage(this, refusal);
        return false;
    }
    const auto lock = GetApplication().GetAutomate().Lock();
    m_gate->SetName(m_name->GetText());
    m_trigger.Store(*m_gate);
    m_gate->SetVideo(m_trigger.GetCamera());
    m_gate->SetFTP(m_destination.GetSelected());
    CQVFTPAlert::TCapture& capture = m_gate->GetCapture();
    capture.preMs = static_cast<int32_t>(m_preBuffer->GetNumber() * 1000);
    capture.postMs = static_cast<int32_t>(m_postBuffer->GetNumber() * 1000);
    if (m_rate->currentIndex() >= 0)
        capture.fps = static_cast<int32_t>(m_rate->GetValue());
    capture.makeVideo = m_makeVideo->isChecked();
    capture.folderPattern = m_subFolder->GetText();
    capture.filePattern = m_fileName->GetText();
    return true;
}
