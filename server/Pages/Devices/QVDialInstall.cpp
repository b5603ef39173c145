/*
 * Lists the devices to add, then configures and adds them one after another. One of the Setup
 * methods fills m_rows, each row owning its device, before the event loop starts InstallAll.
 * Install hands each recognised device over to the application's list and notes failures in flags,
 * which Finish turns into a summary, or closes the dialog if there are none. Until then the dialog
 * refuses to close.
 */
#include "Pages/Devices/QVDialInstall.h"

#include "App/QVMyApp.h"
#include "Pages/QVDialProgess.h"
#include "Periphs/QVListPeriphBasic.h"
#include "System/Text/Format.h"
#include "System/Text/NetworkText.h"

namespace
{

constexpr QSize kInitialSize{640, 340};
constexpr int kStateColumn = 3;

bool IsAddressUnset(std::string_view address)
{
    return address.empty() || address.starts_with('0');
}

std::string IncrementIPAddress(std::string_view address)
{
    return FormatDottedAddress(IsAddressUnset(address) ? 0 : ParseDottedAddress(address).value_or(0) + 1);
}

// Takes the login by value, so the caller's order keeps its own fields while the brand's defaults
// are filled in here.
TInstallLogin Resolve(TInstallLogin login, BrandIndex brand)
{
    if (login.useDefaults)
        CQVPeriphInstaller::GetDefaultCredentials(brand, login.user, login.password);
    return login;
}

} // namespace

CQVDialInstall::CQVDialInstall(CQVMyApp& app, QWidget* parent) : CQVDialog("Ajout des périphériques", parent), m_app(app)
{
    Form form(this);
    form.AddLabel("Ajout des périphériques :");
    m_list = form.AddList("devices", {"Modèle", "Adresse", "Port", "Etat"});
    m_summary = form.AddNote({}, "summary");
    m_close = form.AddButtonRow().AddButton("close", "Fermer", [this] { accept(); });
    m_close->setEnabled(false);
    resize(kInitialSize);
    // Runs only once the event loop does, which leaves the caller time to call a Setup method
    // after construction.
    QTimer::singleShot(0, this, &CQVDialInstall::InstallAll);
}

CQVDialInstall::~CQVDialInstall() = default;

void CQVDialInstall::SetupByType(const TInstallOrder& order)
{
    // One type means one brand, so the login is resolved once for the whole order.
    const TInstallLogin login = Resolve(order.login, GetBrandIndexOfType(order.type));
    std::string address = order.address;
    uint16_t port = order.port;
    for (int count = 0; count < order.quantity; ++count)
    {
        AddRow(m_app.GetDeviceList().CreateByType(order.type), "?", address, port, login);
        if (order.incrementAddress)
            address = IncrementIPAddress(address);
        if (order.incrementPort)
            ++port;
    }
}

void CQVDialInstall::SetupFromList(const std::vector<const CQVPeriphInstaller::TPeriph*>& found, const TInstallLogin& login)
{
    m_allChannels = true;
    for (const CQVPeriphInstaller::TPeriph* entry : found)
    {
        // Null for an unknown model. The row is listed all the same, under the model's name as
        // found, and Install reports it.
        auto device = m_app.GetDeviceList().CreateByModel(entry->BrandIndex, entry->Model);
        const uint16_t usualPort = device ? device->GetPort() : CQVHTTPClient::kHttpPort;
        // An ONVIF device is reached at the port in its service address; the others use their
        // model's own port, or the HTTP port if the model is unknown.
        const uint16_t port =
            entry->BrandIndex == BrandIndex::ONVIF ? CQVPeriphInstaller::GetServicePort(entry->ServiceAddress) : usualPort;
        // Resolved for each entry, since the devices found may be of different brands with
        // different default logins.
        AddRow(std::move(device), entry->Model, entry->IPAddress, port, Resolve(login, entry->BrandIndex));
    }
}

void CQVDialInstall::AddRow(std::unique_ptr<CQVPeriphBasic> device, std::string_view unknownModel, std::string_view address,
                            uint16_t port, const TInstallLogin& login)
{
    if (device)
    {
        device->SetAddress(address);
        device->SetPort(port);
        // The flag is false when both texts are empty, that is, when there is no login to use.
        device->SetCredentials(!login.user.empty() || !login.password.empty(), login.user, login.password);
    }
    const std::string model = device ? device->GetDisplayName() : std::string(unknownModel);
    // The list shows the HTTP port in place of 0, while the device was given the port unchanged.
    // The name is read earlier because the device moves into the row here.
    m_rows.push_back(
        {m_list->AddRow({model, address, std::to_string(port ? port : CQVHTTPClient::kHttpPort)}), std::move(device)});
}

void CQVDialInstall::InstallAll()
{
    m_list->FitColumns();
    for (TRow& row : m_rows)
    {
        m_list->setCurrentItem(row.item);
        Install(row);
    }
    m_list->clearSelection();
    Finish();
}

// A device that does not answer is added all the same, so that the operator can mend its connection on its page.
void CQVDialInstall::Install(TRow& row)
{
    const auto showState = [&row](const QString& state) { row.item->setText(kStateColumn, state); };
    if (!row.device)
    {
        m_notRecognised = true;
        return showState(TranslateToQt("Périphérique non reconnu !"));
    }
    if (row.device->IsAutoDetecting() && !IsAddressUnset(row.device->GetAddress()))
    {
        showState(TranslateToQt("Auto-configuration en cours..."));
        bool detected = false;
        // The lambda writes to a local variable, so the worker has to be done before the next line
        // reads it. The row's text is changed outside the worker, as widgets belong to the GUI
        // thread.
        RunOnWorker([&] { detected = row.device->AutoDetect(); });
        showState(TranslateToQt(detected ? "OK" : "Auto-configuration impossible !"));
        m_autoConfigurationFailed |= !detected;
    }
    else
        showState(TranslateToQt("Ajouté"));

    // Ownership passes to the device list and row.device is empty from here on; only the returned
    // pointer may be used.
    CQVPeriphBasic* added = m_app.GetDeviceList().AddWithObjects(std::move(row.device), m_allChannels);
    m_app.AppLog({}, "CONFIG", {}, {}, Translate("Ajout '") + added->GetDisplayName() + "'");
    if (!m_firstAdded)
        m_firstAdded = added;
}

void CQVDialInstall::Finish()
{
    // Must come before accept below, since done ignores the call while this button is disabled.
    m_close->setEnabled(true);
    m_close->setFocus();
    QStringList lines;
    if (m_notRecognised)
        lines << TranslateToQt("Certains périphériques sont non reconnus, veuillez les installer manuellement.");
    if (m_autoConfigurationFailed)
        lines << TranslateToQt("L'auto-configuration de certains périphériques est impossible, veuillez vérifier les paramètres "
                               "réseau et d'authentification.");
    // With nothing to report the dialog closes by itself; otherwise it stays open for the operator
    // to read the summary.
    if (lines.isEmpty())
        accept();
    else
        SetPlainText(m_summary, FromQString(lines.join(u'\n')));
}

void CQVDialInstall::done(int result)
{
    // Escape and the window's close button end up here too, through reject, so none of them can
    // close the dialog while InstallAll is still working on its rows.
    if (m_close->isEnabled())
        CQVDialog::done(result);
}
