#include "Pages/Devices/QVPropPagePeriphBasic.h"

#include "Pages/Devices/QVDialPeriphChooseType.h"
#include "Pages/QVDialProgess.h"
#include "Pages/TextRules.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "Periphs/QVListPeriphBasic.h"
#include "Toolkit/Prompts.h"

namespace
{

constexpr int kChannelsPerRow = 4;

void RunAutoConfiguration(QWidget* parent, const TAction& work)
{
    CQVDialProgess(parent, "Auto-configuration", "Auto-configuration en cours...").Run(work);
}

} // namespace

CQVPropPagePeriphBasic::CQVPropPagePeriphBasic(CQVListPeriphBasic& devices) : CQVMyPropertyPage(kObjectPage), m_devices(devices)
{
    const TAction onOption = [this] { OnStreamOption(); };
    Form form(this);
    Form connection = form.AddGroup("Connexion", "connection");
    m_connection = connection.GetWidget();
    m_address = connection.AddEdit("address", "Adresse :", [this] { OnAddressChange(); });
    m_port = AddPortField(connection, "port", [this] { OnAddressChange(); });
    m_ssl = connection.AddCheck("ssl", "Connexion sécurisée (SSL)", [this] { OnSSL(); });
    m_authentication = connection.AddCheck("authentication", "Authentification requise", [this] { UpdateCredentialFields(); });
    m_user = connection.AddEdit("user", "Utilisateur :");
    m_password = connection.AddPassword("password", "Mot de passe :");

    Form settings = form.AddGroup("Paramètres");
    m_ownParameters = settings.AddCheck("ownParameters", "Utiliser les paramètres du périphérique");
    m_ptz = settings.AddCheck("ptz", "Utiliser le périphérique comme PTZ", [this] { OnStreamOption(m_ptz); });
    m_displayMode = settings.AddNameCombo("displayMode", "Mode d'affichage :", onOption);

    Form channels = form.AddGroup("Voies vidéo", "channels");
    m_channelGroup = channels.GetWidget();
    for (int first = 0; first < CQVPeriphBasic::kMaxChannels; first += kChannelsPerRow)
    {
        Form row = channels.AddRow();
        for (int channel = first; channel < first + kChannelsPerRow; ++channel)
        {
            const std::string number = std::to_string(channel + 1);
            m_channels[channel] = row.AddCheck("channel" + number, "Entrée " + number, // not translated
                                               [this, channel] { OnStreamOption(m_channels[channel]); });
        }
    }

    Form streams = form.AddGroup("Flux").AddRow();
    m_video = streams.AddCheck("video", "Vidéo");
    m_video->setEnabled(false);
    m_audioIn = streams.AddCheck("audioIn", "Audio In", [this] { OnStreamOption(m_audioIn); });
    m_audioOut = streams.AddCheck("audioOut", "Audio Out", [this] { OnStreamOption(m_audioOut); });

    Form buttons = form.AddRow();
    m_autoConfigure = buttons.AddButton(
        "autoConfigure", "Auto-configuration", [this] { OnAutoConfiguration(); }, "wizard");
    m_replace = buttons.AddButton(
        "replace", "Remplacer", [this] { OnReplace(); }, "refresh");
}

void CQVPropPagePeriphBasic::SetObject(const CQVTreeObject& node)
{
    m_device = FindObject<CQVPeriphBasic>(node);
    SetHasDelete(!m_device->IsChannel());
    UpdateControls();
    Fill();
}

bool CQVPropPagePeriphBasic::Store()
{
    if (!Validate())
        return false;
    StoreChecked();
    return true;
}

bool CQVPropPagePeriphBasic::Delete(CQVObject* object)
{
    return m_devices.Delete(dynamic_cast<CQVPeriphBasic*>(object));
}

bool CQVPropPagePeriphBasic::IsVideoServer() const
{
    return GetCategory(m_device->GetIdentity().type) == DeviceCategory::VideoServer && !m_device->IsChannel();
}

bool CQVPropPagePeriphBasic::ShowsDisplayMode() const
{
    return GetCategory(m_device->GetIdentity().type) == DeviceCategory::Camera && m_device->GetDescriptor().HasDisplayModes();
}

int CQVPropPagePeriphBasic::CountChannelBoxes() const
{
    return IsVideoServer() ? std::min(m_device->GetDescriptor().video.channelCount, CQVPeriphBasic::kMaxChannels) : 0;
}

void CQVPropPagePeriphBasic::UpdateControls()
{
    const CQVPeriphDescriptor& model = m_device->GetDescriptor();
    m_connection->setEnabled(m_device->CanIP());
    ShowField(m_displayMode, ShowsDisplayMode());
    m_channelGroup->setVisible(IsVideoServer());
    for (int channel = 0; channel < CQVPeriphBasic::kMaxChannels; ++channel)
        m_channels[channel]->setVisible(channel < CountChannelBoxes());

    const bool ownAudio = !IsVideoServer() && !model.HasSIPAudio();
    m_audioIn->setEnabled(ownAudio && m_device->OffersAudioIn());
    m_audioOut->setEnabled(ownAudio && model.HasAudioOut());
    m_ptz->setEnabled(model.HasPTZ() && !IsVideoServer());
    m_ownParameters->setEnabled(m_device->OffersDefaultParameters());
    m_autoConfigure->setVisible(m_device->IsAutoDetecting() && !m_device->IsChannel());
    m_replace->setVisible(m_devices.Contains(m_device));
}

void CQVPropPagePeriphBasic::UpdateCredentialFields()
{
    EnableLoginFields(m_user, m_password, m_authentication->isChecked());
}

void CQVPropPagePeriphBasic::Fill()
{
    const bool connects = m_device->CanIP();
    m_address->SetText(connects ? ShowAddress(m_device->GetAddress()) : "");
    m_port->SetText(connects ? std::to_string(m_device->GetPort()) : "");
    m_ssl->setChecked(connects && m_device->IsSSL());
    m_authentication->setChecked(connects && m_device->IsPasswordRequired());
    m_user->SetText(m_device->GetUser());
    m_password->SetText(m_device->GetPassword());
    UpdateCredentialFields();

    m_displayMode->clear();
    for (const int32_t mode : m_device->GetDescriptor().video.displayModes.GetValues())
        m_displayMode->AddItem(GetDisplayModeLabel(mode), mode);
    m_displayMode->SelectValue(m_device->GetDisplayMode());

    for (int channel = 0; channel < CQVPeriphBasic::kMaxChannels; ++channel)
        m_channels[channel]->setChecked(m_device->IsChannelUsed(channel));
    m_video->setChecked(!m_device->GetVideoList(0)->IsEmpty());
    m_audioIn->setChecked(!m_device->GetAudioList().IsEmpty());
    m_audioOut->setChecked(!m_device->GetSpeakerList().IsEmpty());
    m_ptz->setChecked(m_device->GetPTZ());
    m_ownParameters->setChecked(m_device->OffersDefaultParameters() && m_device->UsesDefaultParameters());
}

bool CQVPropPagePeriphBasic::Validate()
{
    if (!m_device->CanIP())
        return true;
    if (m_address->text().isEmpty() && !IsUnsetAddress(m_device->GetAddress()))
        return Refuse("Vous devez saisir une adresse IP.");
    if (m_port->text().isEmpty())
        return Refuse("Vous devez saisir numéro de port.");
    if (m_authentication->isChecked() && m_user->text().isEmpty() && m_password->text().isEmpty())
        return Refuse("Vous devez saisir un nom d'utilisateur et un mot de passe.");
    return true;
}

void CQVPropPagePeriphBasic::StoreChecked()
{
    if (m_device->CanIP())
    {
        m_device->SetAddress(StoreAddress(m_address->GetText(), m_device->GetAddress()));
        m_device->SetPort(ReadPortField(*m_port));
        m_device->SetCredentials(m_authentication->isChecked(), m_user->GetText(), m_password->GetText());
        m_device->SetSSL(m_ssl->isChecked());
        GetHost().SetSelectedItemText(m_device->GetLabel());
    }
    if (ShowsDisplayMode())
        m_device->SetDisplayMode(static_cast<int>(m_displayMode->GetValue(CQVPeriphBasic::kNoDisplayMode)));
    m_device->SetDefaultParameters(m_ownParameters->isChecked());
    if (m_device->IsAutoDetecting() && !m_device->IsConfigured())
        return;
    ApplyChannels();
    ApplyObjects();
    m_device->ValidateSettings();
}

void CQVPropPagePeriphBasic::ApplyChannels()
{
    for (int channel = 0; channel < CountChannelBoxes(); ++channel)
    {
        if (m_channels[channel]->isChecked())
            m_device->EnableChannel(channel);
        else
            m_device->RemoveChannelVideos(channel);
    }
    if (!m_device->GetChildList() || !m_device->CanIP())
        return;
    for (const auto& channel : *m_device->GetChildList())
        channel->CopyConnection(*m_device);
}

// Videos, I/O modules and calls are not the operator's to choose: they only go when the model cannot have them. An ONVIF
// device's relays are reached through its I/O module, which therefore comes with them.
void CQVPropPagePeriphBasic::ApplyObjects()
{
    const CQVPeriphDescriptor& model = m_device->GetDescriptor();
    if (!model.HasVideo(0))
        m_device->GetVideoList(0)->Clear();
    if (!model.HasIO())
        m_device->ClearModuleIOList();
    else if (m_device->GetModuleIOList().IsEmpty() && dynamic_cast<CQVPeriphONVIF*>(m_device))
        m_device->CreateModuleIO();
    if (!model.HasSIPAudio())
        m_device->ClearSIPList();

    if (!m_audioIn->isChecked() || !model.HasAudioIn())
        m_device->ClearAudioList();
    else if (m_device->GetAudioList().IsEmpty())
        m_device->CreateAudio();

    if (!m_audioOut->isChecked() || !model.HasAudioOut())
        m_device->ClearSpeakerList();
    else if (m_device->GetSpeakerList().IsEmpty())
        m_device->CreateAudioSpeaker();

    if (!m_ptz->isChecked() || !model.HasPTZ())
        m_device->ClearPTZList();
    else if (!m_device->GetPTZ())
        m_device->CreatePTZ();
}

// After a refusal too, which puts the box that was clicked back. An object goes with its settings and its recording's, and a PTZ
// with its presets and tours, so the operator is asked before an unticked box deletes one.
void CQVPropPagePeriphBasic::OnStreamOption(QCheckBox* box)
{
    if (box && !box->isChecked())
    {
        if (const std::optional<std::string> object = FindBoxObject(*box); object && !AskToDelete(this, *object, "cet élément"))
            return box->setChecked(true);
    }
    ApplyNow();
    GetHost().RebuildTree();
}

std::optional<std::string> CQVPropPagePeriphBasic::FindBoxObject(const QCheckBox& box) const
{
    const auto first = [](const auto& list) -> std::optional<std::string> {
        return list.IsEmpty() ? std::nullopt : std::optional(list.GetHead()->GetName());
    };
    if (&box == m_audioIn)
        return first(m_device->GetAudioList());
    if (&box == m_audioOut)
        return first(m_device->GetSpeakerList());
    if (&box == m_ptz)
        return m_device->GetPTZ() ? std::optional(Translate("PTZ")) : std::nullopt;
    const auto channel = std::ranges::find(m_channels, &box) - m_channels.begin();
    const CQVListPeriphBasic* children = m_device->GetChildList();
    for (int index = 0; children && index < children->GetSize(); ++index)
    {
        if (const CQVPeriphBasic& child = *children->GetAt(index); child.GetChannelIndex() == channel)
            return first(*child.GetVideoList(0));
    }
    return std::nullopt;
}

void CQVPropPagePeriphBasic::OnAddressChange()
{
    const auto typedPort = static_cast<uint16_t>(m_port->GetNumber());
    GetHost().SetSelectedItemText(m_device->GetTypeName() + std::string(GetLabelSeparator()) + m_address->GetText() + ":" +
                                  std::to_string(m_device->GetShownPort(typedPort)));
}

void CQVPropPagePeriphBasic::OnSSL()
{
    m_device->SetSSL(m_ssl->isChecked());
    m_port->SetNumber(m_device->GetPort());
    OnAddressChange();
}

void CQVPropPagePeriphBasic::OnAutoConfiguration()
{
    if (!Store())
        return;
    const bool known = m_device->IsConfigured();
    bool detected = false;
    RunAutoConfiguration(this, [&] { detected = m_device->AutoDetect(); });
    if (!detected)
        return ShowMessage(this, "Impossible d'identifier le périphérique.");
    // A device that did not answer when it was added has no stream yet.
    if (!known && !IsVideoServer() && m_device->GetDescriptor().HasVideo(0))
        m_device->CreateObjects(false);
    GetHost().RebuildTree();
}

void CQVPropPagePeriphBasic::OnReplace()
{
    if (!Store() || !AskQuestion(this, "Le périphérique va être remplacé, seuls les paramètres compatibles seront conservés.\n"
                                       "Voulez-vous continuer ?"))
        return;
    CQVDialPeriphChooseType chooser(this, GetCategory(m_device->GetIdentity().type));
    auto successor = chooser.DoModal() ? m_devices.CreateByType(chooser.GetOrder().type) : nullptr;
    if (!successor)
        return;
    RunAutoConfiguration(this, [&] { successor->TakeOverFrom(*m_device); });

    // The old device lives until the application's lists and the tree have let go of it.
    const CQVPeriphBasic* placed = successor.get();
    const auto old = m_devices.Replace(m_device, std::move(successor));
    GetHost().RebuildTreeAndSelect(placed);
}
