#include "Pages/Devices/QVDialPeriphChooseType.h"

#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "System/App/QVDico.h"
#include "System/Text/QVUri.h"
#include "System/Text/Text.h"
#include "Toolkit/Icons.h"
#include "Toolkit/Prompts.h"

namespace
{

constexpr QSize kInitialSize{420, 660};
constexpr int kQuantityDigits = 4;
constexpr std::string_view kSchemeEnd = "://";

bool IsWholeAddress(std::string_view stream)
{
    return stream.find(kSchemeEnd) != std::string_view::npos;
}

// "rtsp://host:port/path" or "http://host:port/path", whatever the case of the scheme.
CQVUri ReadStreamAddress(std::string_view stream)
{
    const size_t end = stream.find(kSchemeEnd);
    return CQVUri(MakeLowerLatin1(stream.substr(0, end)) + std::string(stream.substr(end)));
}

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

CQVDialPeriphChooseType::CQVDialPeriphChooseType(QWidget* parent, std::optional<DeviceCategory> replaced, bool withStream)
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
    if (withStream)
    {
        m_stream = settings.AddEdit("stream", "Flux vidéo :");
        m_stream->setPlaceholderText(ToQString(Translate("/chemin, ou rtsp://adresse:port/chemin")));
        connect(m_stream, &QLineEdit::editingFinished, this, [this] { TakeStreamAddress(); });
        connect(m_models, &QTreeWidget::currentItemChanged, this, [this] { OnTypeChosen(); });
        OnTypeChosen();
    }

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

// Only the camera whose requests the operator types takes a stream of his.
void CQVDialPeriphChooseType::OnTypeChosen()
{
    EnableField(m_stream, GetChosenType() == CQVPeriphHTTPRTSP::kType);
}

void CQVDialPeriphChooseType::TakeStreamAddress()
{
    if (!m_stream)
        return;
    const std::string stream = m_stream->GetText();
    if (!IsWholeAddress(stream) || !IsStreamUsable())
        return;
    const CQVUri address = ReadStreamAddress(stream);
    m_address->SetText(address.host);
    m_port->SetNumber(address.port);
    if (address.user.empty() && address.password.empty())
        return;
    // The password goes to its own field, which hides it, and leaves the address that anyone may read.
    m_login.Write(address.user, address.password);
    m_stream->SetText(address.scheme + "://" + address.host + ":" + std::to_string(address.port) + address.path);
}

// A path, or a whole RTSP or HTTP address at an IPv4 address.
bool CQVDialPeriphChooseType::IsStreamUsable() const
{
    const std::string stream = m_stream && m_stream->isEnabled() ? m_stream->GetText() : std::string();
    if (stream.empty() || stream.starts_with('/'))
        return true;
    if (!IsWholeAddress(stream))
        return false;
    const CQVUri address = ReadStreamAddress(stream);
    return (address.scheme == "rtsp" || address.scheme == "http") && address.port != 0 &&
           ParseDottedAddress(address.host).has_value();
}

TInstallOrder CQVDialPeriphChooseType::GetOrder() const
{
    std::string streamPath = m_stream && m_stream->isEnabled() ? m_stream->GetText() : std::string();
    bool httpStream = false;
    if (IsWholeAddress(streamPath))
    {
        const CQVUri address = ReadStreamAddress(streamPath);
        streamPath = address.path;
        httpStream = address.scheme == "http";
    }
    return {.type = GetChosenType(),
            .quantity = static_cast<int>(m_quantity->GetNumber()),
            .address = FormatDottedAddress(ParseDottedAddress(m_address->GetText()).value_or(0)),
            .incrementAddress = m_incrementAddress->isChecked(),
            .port = ReadPortField(*m_port),
            .incrementPort = m_incrementPort->isChecked(),
            .login = m_login.Read(),
            .streamPath = std::move(streamPath),
            .httpStream = httpStream};
}

void CQVDialPeriphChooseType::OnOK()
{
    if (m_quantity->GetNumber() <= 0)
        ShowMessage(this, "Vous devez installer au moins un périphérique.");
    else if (!m_address->text().isEmpty() && !m_address->hasAcceptableInput())
        ShowMessage(this, "Vous devez saisir une adresse IP.");
    else if (!m_login.Read().IsUsable())
        ShowMessage(this, "Le nom de l'utilisateur ne doit pas être vide !");
    else if (!IsStreamUsable())
        ShowMessage(this, "Le flux vidéo doit être un chemin commençant par \"/\", ou une adresse rtsp:// ou http:// complète.");
    else
    {
        TakeStreamAddress();
        accept();
    }
}
