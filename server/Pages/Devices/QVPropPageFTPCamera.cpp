#include "Pages/Devices/QVPropPageFTPCamera.h"

#include "Pages/Devices/DeviceFields.h"
#include "Pages/TextRules.h"
#include "Periphs/Drivers/Generic/QVPeriphFTPCamera.h"
#include "Periphs/QVListPeriphBasic.h"
#include "Toolkit/Prompts.h"

CQVPropPageFTPCamera::CQVPropPageFTPCamera(CQVListPeriphBasic& devices) : CQVMyPropertyPage(kObjectPage), m_devices(devices)
{
    const TAction onAccessChanged = [this] { UpdateControls(); };
    Form form = Form(this).AddGroup("Périphérique Camera FTP");
    Form access = form.AddRow("Mode d'accès :");
    m_disk = access.AddRadio("disk", "Disque", onAccessChanged);
    m_ftp = access.AddRadio("ftp", "FTP", onAccessChanged);

    Form folders = form.AddGroup("Répertoires");
    m_periodicFolder = AddFolder(folders, "periodic", "Répertoire périodique (image par image) :");
    m_eventFolder = AddFolder(folders, "event", "Répertoire événements (rafale d'images) :");
    m_period = folders.AddNumber("period", "Rafraichir toutes les", "ms");
    m_createFolders = folders.AddCheck("createFolders", "Créer les répertoires si inexistants");

    Form server = form.AddGroup("Paramètres FTP");
    m_server = server.GetWidget();
    m_address = server.AddEdit("address", "Adresse :");
    m_port = server.AddNumber("port", "Port :");
    m_authentication = server.AddCheck("authentication", "Authentification requise", onAccessChanged);
    m_user = server.AddEdit("user", "Utilisateur :");
    m_password = server.AddPassword("password", "Mot de passe :");
}

CQVEdit* CQVPropPageFTPCamera::AddFolder(Form& form, const std::string& name, std::string_view label)
{
    constexpr std::string_view kPrompt = "Choisissez un répertoire";
    Form row = form.AddRow(label);
    CQVEdit* field = row.AddEdit(name);
    m_browseButtons.push_back(row.AddIconButton(name + "Browse", "folder", kPrompt, [=, this] { // not translated
        if (const auto folder = BrowseForFolder(this, kPrompt, field->GetText()))
            field->SetText(*folder);
    }));
    return field;
}

void CQVPropPageFTPCamera::SetObject(const CQVTreeObject& node)
{
    m_device = FindObject<CQVPeriphFTPCamera>(node);
    Fill();
}

bool CQVPropPageFTPCamera::Store()
{
    if (!Validate())
        return false;
    StoreChecked();
    return true;
}

bool CQVPropPageFTPCamera::Delete(CQVObject* object)
{
    return m_devices.Delete(dynamic_cast<CQVPeriphBasic*>(object));
}

void CQVPropPageFTPCamera::UpdateControls()
{
    const bool remote = m_ftp->isChecked();
    for (QWidget* button : m_browseButtons)
        button->setVisible(!remote);
    m_server->setEnabled(remote);
    EnableLoginFields(m_user, m_password, remote && m_authentication->isChecked());
    if (remote)
        return;
    m_address->SetText({});
    m_port->SetText({});
}

void CQVPropPageFTPCamera::Fill()
{
    const TFTPCameraSettings& folders = m_device->GetFolderSettings();
    (folders.remote ? m_ftp : m_disk)->setChecked(true);
    m_periodicFolder->SetText(folders.periodicFolder);
    m_eventFolder->SetText(folders.eventFolder);
    m_period->SetNumber(folders.eventDelayMs);
    m_createFolders->setChecked(folders.createFolders);
    m_address->SetText(ShowAddress(m_device->GetAddress()));
    m_port->SetNumber(m_device->GetPort());
    m_authentication->setChecked(m_device->IsPasswordRequired());
    m_user->SetText(m_device->GetUser());
    m_password->SetText(m_device->GetPassword());
    UpdateControls();
}

bool CQVPropPageFTPCamera::Validate()
{
    const bool remote = m_ftp->isChecked();
    if (m_periodicFolder->text().isEmpty() && m_eventFolder->text().isEmpty())
        return Refuse("Au moins un type de répertoire doit être défini");
    if (remote && m_address->text().isEmpty() && !IsUnsetAddress(m_device->GetAddress()))
        return Refuse("L'adresse IP doit être au format : xxx.xxx.xxx.xxx");
    if (remote && !std::in_range<uint16_t>(m_port->GetNumber()))
        return Refuse("Le numéro de port HTTP doit être compris entre 0 et 65535 (21 par défaut)");
    if (remote && m_authentication->isChecked() && m_user->text().isEmpty() && m_password->text().isEmpty())
        return Refuse("Le nom de l'utilisateur ne doit pas être vide !");
    return true;
}

// For folders on a disk the server's fields are empty, and so is what they store.
void CQVPropPageFTPCamera::StoreChecked()
{
    m_device->GetFolderSettings() = {.remote = m_ftp->isChecked(),
                                     .createFolders = m_createFolders->isChecked(),
                                     .periodicFolder = m_periodicFolder->GetText(),
                                     .eventFolder = m_eventFolder->GetText(),
                                     .eventDelayMs =
                                         static_cast<int32_t>(std::clamp<int64_t>(m_period->GetNumber(), 0, INT32_MAX))};
    m_device->SetAddress(StoreAddress(m_address->GetText(), m_device->GetAddress()));
    m_device->SetPort(ReadPortField(*m_port));
    m_device->SetCredentials(m_ftp->isChecked() && m_authentication->isChecked(), m_user->GetText(), m_password->GetText());
    GetHost().SetSelectedItemText(m_device->GetLabel());
}
