#include "Pages/Automaton/QVPropPageAlertFTP.h"

namespace
{

constexpr int32_t kRates[] = {25, 20, 15, 12, 10, 8, 6, 5, 4, 3, 2, 1};

} // namespace

CQVPropPageAlertFTP::CQVPropPageAlertFTP(const TLogicModules& modules) : AlertGatePage(modules, "Alerte FTP")
{
    Form client = Group().AddGroup("Client FTP");
    m_destination = ObjectChoice(*client.AddNameCombo("destination", "Client FTP :"), "----------");
    m_subFolder = client.AddEdit("subFolder", "Créer un sous-répertoire :");
    m_fileName = client.AddEdit("fileName", "Nom du fichier :");
    m_preBuffer = client.AddNumber("preBuffer", "Pré-buffer :", "s");
    m_postBuffer = client.AddNumber("postBuffer", "Post-buffer :", "s");
    m_rate = client.AddCombo("rate", "Fréquence d'image :");
    m_rate->AddItem("Pas de limitation", 0);
    for (const int32_t rate : kRates) // the number stands outside what is looked up
        m_rate->AddItem(std::to_string(rate) + " image(s) par seconde", rate);
    m_makeVideo = client.AddCheck("makeVideo", "Fabriquer un fichier AVI");
}

// A destination that is gone shows none; a rate that the list lacks shows none and is kept.
void CQVPropPageAlertFTP::FillOwn(const TLogicModules& modules, const CQVPorteFTPALERT& gate)
{
    m_destination.Fill(modules.ftpClients, gate.GetFTP());
    const CQVFTPAlert::TCapture& capture = gate.GetCapture();
    m_preBuffer->SetNumber(capture.preMs / 1000);
    m_postBuffer->SetNumber(capture.postMs / 1000);
    if (!m_rate->SelectValue(capture.fps))
        m_rate->setCurrentIndex(-1);
    m_makeVideo->setChecked(capture.makeVideo);
    m_subFolder->SetText(capture.folderPattern);
    m_fileName->SetText(capture.filePattern);
}

std::string_view CQVPropPageAlertFTP::FindOwnRefusal() const
{
    if (m_fileName->text().isEmpty())
        return "Le nom du fichier ne doit pas être vide.";
    if (m_preBuffer->GetNumber() + m_postBuffer->GetNumber() > kMaxBufferSeconds)
        return "La durée du pré/post-buffer ne peut pas excéder 10 secondes.";
    if (!AreWindows1252({m_subFolder, m_fileName}))
        return kUnsupportedText;
    return {};
}

void CQVPropPageAlertFTP::StoreOwn(CQVPorteFTPALERT& gate)
{
    gate.SetFTP(m_destination.GetSelected());
    CQVFTPAlert::TCapture& capture = gate.GetCapture();
    capture.preMs = static_cast<int32_t>(m_preBuffer->GetNumber() * 1000);
    capture.postMs = static_cast<int32_t>(m_postBuffer->GetNumber() * 1000);
    if (m_rate->currentIndex() >= 0)
        capture.fps = static_cast<int32_t>(m_rate->GetValue());
    capture.makeVideo = m_makeVideo->isChecked();
    capture.folderPattern = m_subFolder->GetText();
    capture.filePattern = m_fileName->GetText();
}
