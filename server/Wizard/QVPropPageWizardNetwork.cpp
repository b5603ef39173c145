#include "Wizard/QVPropPageWizardNetwork.h"

#include "Pages/Devices/DeviceFields.h"
#include "System/Text/NetworkText.h"
#include "Toolkit/Prompts.h"
#include "Wizard/QVDialWizard.h"

namespace
{

constexpr int kShortestPrefix = 1;
constexpr int kLongestPrefix = 31;

bool IsUsableMask(const CQVIPAddress& mask)
{
    const int length = NetmaskToPrefixLength(mask.ToString());
    return length >= kShortestPrefix && length <= kLongestPrefix;
}

bool IsInSameSubnet(const CQVIPAddress& address, const CQVIPAddress& mask, const CQVIPAddress& other)
{
    return (address.ToUInt32() & mask.ToUInt32()) == (other.ToUInt32() & mask.ToUInt32());
}

// An address that the adapter does not have shows as an empty field, as does a new one.
void Show(CQVEdit* field, const CQVIPAddress& address)
{
    field->SetText(address.IsEmpty() ? std::string() : address.ToString());
}

CQVIPAddress Read(const CQVEdit* field)
{
    return CQVIPAddress(ReadAddressField(*field));
}

} // namespace

CQVPropPageWizardNetwork::CQVPropPageWizardNetwork()
{
    Form form(this);
    m_interface = form.AddNameCombo("interface", "Interface réseau :", [this] { OnAdapterChosen(); });
    Form settings = form.AddGroup("Paramètres");
    m_modify = settings.AddCheck("modify", "Modifier les paramètres réseau", [this] { OnModifyClicked(); });
    m_address = AddAddressField(settings, "address", "Adresse IP :", kHostFirstByte);
    m_mask = AddAddressField(settings, "mask", "Masque de sous-réseau :");
    m_gateway = AddAddressField(settings, "gateway", "Passerelle par défaut :", kHostFirstByte);
    m_noAdapter = form.AddNote("Aucune interface réseau n'est connectée. Branchez un câble réseau ou activez une interface, puis "
                               "revenez à cette étape par « < Précédent » et « Suivant > » : l'assistant cherchera de nouveau "
                               "les interfaces.",
                               "noAdapter");
    m_noAdapter->hide();
    form.AddStretch();
    setTabOrder(m_interface, m_modify);
    setTabOrder(m_modify, m_address);
    setTabOrder(m_address, m_mask);
    setTabOrder(m_mask, m_gateway);
}

void CQVPropPageWizardNetwork::Initialize()
{
    m_current = GetData().Adapters.GetAt(0);
    OnModifyClicked();
    ShowWhetherFound();
}

void CQVPropPageWizardNetwork::ShowWhetherFound()
{
    m_noAdapter->setVisible(m_current == nullptr);
}

void CQVPropPageWizardNetwork::Fill()
{
    CQVList<CQVNetworkAdapter>& adapters = GetData().Adapters;
    if (adapters.IsEmpty())
        GetWizard().ReloadAdapters();
    if (!m_current) // none was there at the start, or the list was made again
        m_current = adapters.GetAt(0);
    std::vector<std::pair<std::string, int>> names;
    int index = 0;
    for (const auto& adapter : adapters)
        names.emplace_back(adapter->GetName(), index++);
    std::ranges::sort(names);
    m_interface->clear();
    for (const auto& [name, position] : names)
        m_interface->AddItem(name, position);
    SelectCurrent();
    if (m_current)
    {
        Show(m_address, m_current->GetAddress());
        Show(m_mask, m_current->GetMask());
        Show(m_gateway, m_current->GetGateway());
    }
    OnModifyClicked();
    ShowWhetherFound();
}

void CQVPropPageWizardNetwork::SelectCurrent()
{
    const int position = GetData().Adapters.IndexOf(m_current);
    if (!m_interface->SelectValue(position))
        m_interface->setCurrentIndex(0);
}

CQVNetworkAdapter* CQVPropPageWizardNetwork::GetChosen() const
{
    return m_interface->currentIndex() < 0 ? nullptr : GetData().Adapters.GetAt(static_cast<int>(m_interface->GetValue()));
}

// The three values are stored together, once all of them are sound.
bool CQVPropPageWizardNetwork::Store()
{
    if (!m_current)
    {
        // The way back stays open: entering the step again looks for the adapters anew.
        ShowMessage(this, "Aucune interface réseau connectée : impossible de continuer !");
        GetWizard().EnableButtons(true, false, true);
        ShowWhetherFound();
        return false;
    }
    m_current->SetDHCP(false);
    if (!m_modify->isChecked())
        return true;

    const CQVIPAddress address = Read(m_address);
    const CQVIPAddress mask = Read(m_mask);
    const CQVIPAddress gateway = Read(m_gateway);
    if (address.IsEmpty())
    {
        ShowMessage(this, "L'adresse IP ne doit pas être vide !");
        m_address->setFocus();
        m_address->setSelection(0, m_address->text().indexOf(QChar(u'.')));
        return false;
    }
    if (!IsUsableMask(mask))
    {
        ShowMessage(this, "Le masque de sous-réseau n'est pas valide !\nUne valeur par défaut va être définie.");
        Show(m_mask, GetDefaultMask(address));
        return false;
    }
    if (!IsInSameSubnet(address, mask, gateway))
    {
        ShowMessage(this, "La passerelle n'est pas accessible !\nUne valeur par défaut va être définie.");
        Show(m_gateway, GetFirstHostAddress(address, mask));
        return false;
    }
    m_current->SetAddress(address);
    m_current->SetMask(mask);
    m_current->SetGateway(gateway);
    return true;
}

// Qt has already shown the new entry; a refusal puts the former one back once this signal is over.
void CQVPropPageWizardNetwork::OnAdapterChosen()
{
    if (GetChosen() == m_current)
        return;
    if (!Store())
    {
        QMetaObject::invokeMethod(
            this, [this] { SelectCurrent(); }, Qt::QueuedConnection);
        return;
    }
    m_current = GetChosen();
    Fill();
}

void CQVPropPageWizardNetwork::OnModifyClicked()
{
    m_modify->setEnabled(m_current != nullptr);
    const bool modify = m_current && m_modify->isChecked();
    for (CQVEdit* field : {m_address, m_mask, m_gateway})
        EnableField(field, modify);
}
