#include "Pages/Devices/QVDialPeriphChooseType.h"

#include "Periphs/Drivers/DriverTables.h"
#include "Toolkit/Icons.h"
#include "Toolkit/Prompts.h"

namespace
{

constexpr QSize kInitialSize{420, 660};
constexpr int kQuantityDigits = 4;

void AddItems(QTreeWidgetItem* parent, const std::vector<TModelNode>& nodes)
{
    for (const TModelNode& node : nodes)
    {
        auto* item = MakeChild<QTreeWidgetItem>(parent, QStringList{ToQString(node.text)});
        item->setIcon(0, GetIcon(node.icon));
        item->setData(0, Qt::UserRole, node.type.value_or(TInstallOrder::kNoType));
        AddItems(item, node.children);
    }
}

} // namespace

CQVDialPeriphChooseType::CQVDialPeriphChooseType(QWidget* parent, std::optional<DeviceCategory> replaced)
    : CQVDialog("Choix d'un périphérique", parent)
{
    Form form(this);
    m_models = form.Add<QTreeWidget>("models", {});
    m_models->setHeaderHidden(true);
    CQVPeriphView catalogue;
    catalogue.BuildCatalogue(GetDeviceFactory());
    AddItems(m_models->invisibleRootItem(), catalogue.FillModelTree(replaced));
    m_models->expandToDepth(0);
    connect(m_models, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (GetChosenType() != TInstallOrder::kNoType)
            OnOK();
    });

    Form settings = form.AddGroup("Paramètres");
    m_address = AddAddressField(settings, "address", "Adresse IP :");
    m_port = AddPortField(settings, "port");
    m_port->SetNumber(CQVHTTPClient::kHttpPort);
    m_login.AddTo(settings);

    Form installation = form.AddGroup("Installation");
    m_quantity = installation.AddNumber("quantity", "Quantité :");
    m_quantity->setMaxLength(kQuantityDigits);
    m_quantity->SetNumber(1);
    m_incrementAddress = installation.AddCheck("incrementAddress", "Incrémenter l'adresse IP");
    m_incrementAddress->setChecked(true);
    m_incrementPort = installation.AddCheck("incrementPort", "Incrémenter le numéro de port");
    settings.GetWidget()->setEnabled(!replaced);
    installation.GetWidget()->setEnabled(!replaced);

    Form buttons = form.AddButtonRow();
    buttons.AddButton("ok", "Valider", [this] { OnOK(); })->setDefault(true);
    buttons.AddButton("cancel", "Annuler", [this] { reject(); });
    resize(kInitialSize);
}

PeriphType CQVDialPeriphChooseType::GetChosenType() const
{
    const QTreeWidgetItem* item = m_models->currentItem();
    return item ? item->data(0, Qt::UserRole).toUInt() : TInstallOrder::kNoType;
}

TInstallOrder CQVDialPeriphChooseType::GetOrder() const
{
    return {.type = GetChosenType(),
            .quantity = static_cast<int>(m_quantity->GetNumber()),
            .address = FormatDottedAddress(ParseDottedAddress(m_address->GetText()).value_or(0)),
            .incrementAddress = m_incrementAddress->isChecked(),
            .port = ReadPortField(*m_port),
            .incrementPort = m_incrementPort->isChecked(),
            .login = m_login.Read()};
}

void CQVDialPeriphChooseType::OnOK()
{
    if (m_quantity->GetNumber() <= 0)
        ShowMessage(this, "Vous devez installer au moins un périphérique.");
    else if (!m_address->text().isEmpty() && !m_address->hasAcceptableInput())
        ShowMessage(this, "Vous devez saisir une adresse IP.");
    else if (!m_login.Read().IsUsable())
        ShowMessage(this, "Le nom de l'utilisateur ne doit pas être vide !");
    else
        accept();
}
