#include "Wizard/Plan/QVWizardPlan.h"

#include "Periphs/Drivers/Generic/QVPeriphHTTPRTSP.h"
#include "Periphs/QVPeriphBasic.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "System/App/QVDico.h"
#include "System/QVTimeout.h"
#include "System/Thread/QVThread.h"

namespace
{

// The plan's stop is that of the thread that runs it.
bool IsStopped()
{
    return CQVThread::IsCurrentStopRequested();
}

constexpr std::string_view kOk = "-> OK";
constexpr std::string_view kError = "-> Erreur !";
constexpr uint8_t kTemporaryHost = 254;
constexpr uint8_t kTemporaryHostBeside = 253; // when the device itself has .254
constexpr uint32_t kStreamPollMs = 50;

std::string Quoted(std::string_view name)
{
    return "\"" + std::string(name) + "\"";
}

std::string Result(bool succeeded)
{
    return Translate(succeeded ? kOk : kError);
}

// The mDNS probe fills only the link-local address of a device that announces nothing else.
std::string GetReachableText(const CQVPeriphInstaller::TPeriph& record)
{
    return record.IPAddress.empty() ? record.LinkLocalAddress : record.IPAddress;
}

// A scanned address that is its subnet's own or its broadcast address is nobody's to take.
bool IsNetworkOrBroadcast(const CQVList<CQVNetworkAdapter>& adapters, const CQVIPAddress& address)
{
    constexpr uint32_t kSmallestSubnetWithBoth = 0xFFFFFFFC; // a /30; a /31 or /32 has only hosts
    for (const auto& adapter : adapters)
    {
        const uint32_t mask = adapter->GetMask().ToUInt32();
        if (mask == 0 || mask > kSmallestSubnetWithBoth || !adapter->IsInSubnet(address))
            continue;
        const uint32_t host = address.ToUInt32() & ~mask;
        if (host == 0 || host == ~mask)
            return true;
    }
    return false;
}

const CQVNetworkAdapter* FindAdapterHolding(const CQVList<CQVNetworkAdapter>& adapters, const CQVIPAddress& address)
{
    return adapters.FindIf([&](const CQVNetworkAdapter& adapter) { return adapter.IsInSubnet(address); });
}

CQVIPAddress GetTemporaryAddress(const CQVIPAddress& device)
{
    const auto bytes = device.Get();
    const CQVIPAddress usual(bytes[0], bytes[1], bytes[2], kTemporaryHost);
    return usual == device ? CQVIPAddress(bytes[0], bytes[1], bytes[2], kTemporaryHostBeside) : usual;
}

} // namespace

bool CQVWizardInstaller::GetDefaultCredentials(BrandIndex brand, std::string& user, std::string& password)
{
    return CQVPeriphInstaller::GetDefaultCredentials(brand, user, password);
}

bool CQVWizardInstaller::SetCredentials(BrandIndex brand, const TAccess& device, const std::string& newPassword, uint32_t& waitMs)
{
    return m_installer.SetCredentials(brand, device, newPassword, waitMs);
}

bool CQVWizardInstaller::SetNetworkConfig(BrandIndex brand, const TAccess& device, const TNetworkConfig& config)
{
    return m_installer.SetNetworkConfig(brand, device, config);
}

bool CQVWizardInstaller::AutoDetect(CQVPeriphBasic& device)
{
    return device.AutoDetect();
}

// The stream's own connection machine makes the attempt, so the login, the path and the codec are judged as they will be once
// the server runs.
TLinkFault CQVWizardInstaller::TryStream(CQVPeriphBasic& device)
{
    const CQVListVideoBasic* streams = device.GetVideoList(0);
    CQVVideoBasic* video = streams ? streams->GetHead() : nullptr;
    if (!video)
        return {};
    device.StartDevice(video);
    const CQVTimeout deadline(kStreamTrialMs);
    TLinkFault fault;
    while (!video->IsConnected())
    {
        fault = video->GetFault();
        if (fault.code != LinkFault::None)
            break;
        if (deadline.IsExpired())
        {
            fault = {LinkFault::TimedOut};
            break;
        }
        if (!CQVThread::Sleep(kStreamPollMs))
            break;
    }
    device.StopDevice();
    return fault;
}

// The second address that lets the machine reach a device outside its subnets, for the time of that device. It is removed
// however its installation ends.
class CQVWizardPlan::TemporaryAddress
{
public:
    TemporaryAddress(IMachineNetwork& network, std::string adapter, const CQVIPAddress& device)
        : m_network(network), m_adapter(std::move(adapter)), m_address(GetTemporaryAddress(device)),
          m_mask(GetDefaultMask(m_address))
    {
        // Whether it worked shows in the requests that follow.
        m_added = m_network.AddTemporaryAddress(m_adapter, m_address, m_mask);
    }

    ~TemporaryAddress() { Remove(); }

    void Remove()
    {
        if (std::exchange(m_added, false))
            std::ignore = m_network.RemoveTemporaryAddress(m_adapter, m_address, m_mask);
    }

private:
    IMachineNetwork& m_network;
    std::string m_adapter;
    CQVIPAddress m_address;
    CQVIPAddress m_mask;
    bool m_added = false;
};

CQVWizardPlan::CQVWizardPlan(TWizardData& data, IMachineNetwork& network, IWizardInstaller& installer, TWizardPlanEvents events)
    : m_data(data), m_network(network), m_installer(installer), m_events(std::move(events))
{
}

CQVWizardPlan::~CQVWizardPlan() = default;

void CQVWizardPlan::Start()
{
    if (std::exchange(m_started, true))
        return;
    m_network.AllowCommands();
    m_thread = std::make_unique<CQVThread>("CQVWizardPlan");
    m_thread->SetOnStep([this] {
        Execute();
        m_thread->RequestStop();
        return false;
    });
    m_thread->Start();
}

void CQVWizardPlan::Stop()
{
    m_network.EndCommands();
    if (m_thread)
        m_thread->Stop();
}

std::string CQVWizardPlan::GetReport() const
{
    const std::scoped_lock lock(m_reportLock);
    return m_report;
}

void CQVWizardPlan::Append(const std::string& line)
{
    {
        const std::scoped_lock lock(m_reportLock);
        m_report.append(line).append("\r\n");
    }
    if (m_events.appendLine)
        m_events.appendLine(line);
}

void CQVWizardPlan::EnableButtons(TWizardButtons buttons)
{
    if (m_events.enableButtons)
        m_events.enableButtons(buttons);
}

bool CQVWizardPlan::Wait(uint32_t milliseconds)
{
    return CQVThread::Sleep(milliseconds);
}

void CQVWizardPlan::Execute()
{
    {
        const std::scoped_lock lock(m_reportLock);
        m_report.clear();
        for (const std::string& line : ComposeWizardSummary(m_data))
            m_report.append(line).append("\r\n");
    }
    // A stop ends it too.
    struct EndMark
    {
        std::atomic<bool>& ended;
        ~EndMark() { ended = true; }
    } endMark{m_ended};

    EnableButtons({false, false, false});
    Append({});
    if (m_data.Adapters.IsEmpty())
    {
        Append(Translate("Aucune interface réseau connectée : impossible de continuer !"));
        m_ended = true;
        EnableButtons({false, false, true});
        return;
    }

    ApplyAdapters();
    if (!m_data.FoundDevices.empty() && !IsStopped())
    {
        m_freeAddresses.Clear();
        if (m_data.DefineAddress && std::ranges::any_of(m_data.FoundDevices, [](const auto& device) { return !device.typed; }))
            ScanFreeAddresses();
        for (TWizardDevice& device : m_data.FoundDevices)
        {
            if (IsStopped())
                return;
            InstallDevice(device);
        }
    }
    if (IsStopped())
        return;
    ReportUsers();
    ReportStorage();

    Append(Translate("Configuration terminée."));
    m_data.InstallReport = GetReport();
    // Ended before the window may offer "Fermer", whose press asks HasEnded.
    m_ended = true;
    EnableButtons({false, true, false});
    if (m_events.setNextText)
        m_events.setNextText(Translate("Fermer"));
}

// Every adapter becomes static. A mask is made up when there is none, but never a gateway: one that was never there would take
// the machine's traffic off its real route.
void CQVWizardPlan::ApplyAdapters()
{
    for (const auto& adapter : m_data.Adapters)
    {
        if (IsStopped())
            return;
        const bool changes = WillPlanChangeAdapter(*adapter);
        adapter->SetDHCP(false);
        if (adapter->GetMask().IsEmpty())
            adapter->SetMask(GetDefaultMask(adapter->GetAddress()));
        if (!changes)
            continue;
        Append("2 - " + Translate("Configuration de l'interface réseau ") + Quoted(adapter->GetName()) +
               std::string(GetLabelSeparator()) + adapter->GetAddress().ToString());
        Append(Result(m_network.ApplyAdapter(*adapter, IMachineNetwork::kCommandTimeoutMs)));
        Append({});
    }
}

void CQVWizardPlan::ScanFreeAddresses()
{
    Append(Translate("Recherche des adresses IP disponibles sur le réseau"));
    const auto wanted =
        static_cast<int>(std::ranges::count_if(m_data.FoundDevices, [](const TWizardDevice& device) { return !device.typed; }));
    CQVIPAddress candidate = m_data.StartAddress;
    int reserved = 0;
    bool permitted = true;
    while (reserved < wanted && !IsStopped())
    {
        const ProbeResult probe = IsNetworkOrBroadcast(m_data.Adapters, candidate) ? ProbeResult::Taken : Probe(candidate);
        if (probe == ProbeResult::NotPermitted)
        {
            // Nothing is known of any address then, so none is handed out.
            permitted = false;
            m_freeAddresses.Clear();
            Append(Translate(kError));
            break;
        }
        if (probe != ProbeResult::Taken)
        {
            Append(candidate.ToString());
            ++reserved;
        }
        candidate.Increment();
        if (!IsAddressInLocalSubnet(m_data.Adapters, candidate))
        {
            Append(Translate("-> Pas d'autre adresse IP disponible !"));
            break;
        }
    }
    if (permitted && m_freeAddresses.GetCount() == wanted)
        Append(Translate(kOk));
    Append({});
}

// A silent address is free; one at which a found device answers is kept by that device.
CQVWizardPlan::ProbeResult CQVWizardPlan::Probe(const CQVIPAddress& candidate)
{
    switch (m_network.Ping(candidate, kPingTimeoutMs))
    {
    case platform::PingResult::NotPermitted: return ProbeResult::NotPermitted;
    case platform::PingResult::NoAnswer: m_freeAddresses.Add(candidate); return ProbeResult::Free;
    case platform::PingResult::NotSent: return ProbeResult::Taken; // unknown is not free
    case platform::PingResult::Answered: break;
    }
    const auto owner = std::ranges::find_if(m_data.FoundDevices, [&](const TWizardDevice& device) {
        return CQVIPAddress(GetReachableText(*device.record)) == candidate;
    });
    if (owner == m_data.FoundDevices.end())
        return ProbeResult::Taken;
    owner->KeepAddress = true;
    return ProbeResult::Kept;
}

void CQVWizardPlan::InstallDevice(TWizardDevice& found)
{
    const CQVPeriphInstaller::TPeriph& record = *found.record;
    const std::string addressText = GetReachableText(record);
    Append("3 - " + Translate("Installation du périphérique ") + Quoted(record.Model) + std::string(GetLabelSeparator()) +
           DescribeWizardPlace(found));

    std::unique_ptr<CQVPeriphBasic> device = found.typed ? m_data.NewDevices.CreateByType(found.typed->type)
                                                         : m_data.NewDevices.CreateByModel(record.BrandIndex, record.Model);
    if (!device)
    {
        Append(Translate(kError));
        Append({});
        return;
    }
    if (found.typed)
        InstallTypedDevice(*found.typed, addressText, std::move(device));
    else
        InstallFoundDevice(found, std::move(device));
}

void CQVWizardPlan::InstallFoundDevice(TWizardDevice& found, std::unique_ptr<CQVPeriphBasic> device)
{
    const CQVPeriphInstaller::TPeriph& record = *found.record;
    const std::string addressText = GetReachableText(record);
    const bool onvif = record.BrandIndex == BrandIndex::ONVIF;
    std::string user;
    std::string factoryPassword;
    m_installer.GetDefaultCredentials(record.BrandIndex, user, factoryPassword);
    if (!m_data.DeviceUser.empty())
        user = m_data.DeviceUser;
    const uint16_t port = onvif ? CQVPeriphInstaller::GetServicePort(record.ServiceAddress) : device->GetPort();
    device->SetAddress(addressText);
    device->SetPort(port);
    device->SetCredentials(true, user, m_data.DevicePassword);

    const CQVIPAddress address(addressText);
    const bool local = !address.IsEmpty() && IsAddressInLocalSubnet(m_data.Adapters, address);
    if (address.IsEmpty() || (!local && !m_data.DefineAddress))
    {
        Append(Translate("-> Périphérique inaccessible !"));
        Append({});
        return;
    }
    Append(Translate(kOk));

    std::optional<TemporaryAddress> lent;
    if (!local)
        lent.emplace(m_network, (*m_data.Adapters.begin())->GetName(), address);

    std::string password = m_data.DevicePassword;
    if (m_data.DefinePassword && !SetPassword(record.BrandIndex, {addressText, port, user, factoryPassword}, password))
        return;
    if (IsStopped())
        return;
    device->SetCredentials(true, user, password);

    AutoConfigure(*device);
    if (m_data.DefineAddress)
        SetAddress(found, *device, {addressText, port, user, password});
    if (lent)
        lent->Remove();
    // A device whose address just changed may still be restarting, and would be judged on that.
    const bool tryStream = !device->IsAutoDetecting() && !m_data.DefineAddress;
    Keep(std::move(device), tryStream);
}

// What the operator typed is the device's own already: nothing is set on it, and it may stand beyond a router. Its login is
// tried all the same before the report says anything of it: by the auto-configuration, or else by its stream.
void CQVWizardPlan::InstallTypedDevice(const TTypedDevice& typed, const std::string& address,
                                       std::unique_ptr<CQVPeriphBasic> device)
{
    device->SetAddress(address);
    if (typed.port != 0)
        device->SetPort(typed.port);
    device->SetCredentials(!typed.user.empty() || !typed.password.empty(), typed.user, typed.password);
    if (auto* generic = dynamic_cast<CQVPeriphHTTPRTSP*>(device.get()); generic && !typed.streamPath.empty())
    {
        generic->SetProtocol(1, typed.httpStream ? StreamProtocol::Http : StreamProtocol::Rtsp);
        generic->SetRequestUrl(1, typed.streamPath);
    }
    Append(Translate(kOk));
    AutoConfigure(*device);
    const bool tryStream = !device->IsAutoDetecting();
    Keep(std::move(device), tryStream);
}

void CQVWizardPlan::AutoConfigure(CQVPeriphBasic& device)
{
    if (!device.IsAutoDetecting() || IsStopped())
        return;
    Append("3 - " + Translate("Auto-configuration"));
    if (m_installer.AutoDetect(device))
        return Append(Translate(kOk));
    const CQVPeriphBasic::TDetectionFailure failure = device.GetDetectionFailure();
    std::string line = Translate(kError);
    if (!failure.reason.empty())
        line += " " + Translate(failure.reason);
    if (!failure.detail.empty())
        line += " (" + failure.detail + ")";
    Append(line);
}

// A device whose stream is refused is kept all the same: its page mends the login, the path or the codec.
void CQVWizardPlan::TryStream(CQVPeriphBasic& device)
{
    Append("3 - " + Translate("Connexion au flux vidéo"));
    const TLinkFault fault = m_installer.TryStream(device);
    if (IsStopped())
        return;
    if (fault.code == LinkFault::None)
        return Append(Translate(kOk));
    // A camera that sends pictures only when it takes one has been reached, and has nothing to show yet.
    if (fault.code == LinkFault::AwaitingFirstPicture)
        return Append(Translate(kOk) + " (" + DescribeLinkFault(fault) + ")");
    const std::string reason = fault.code == LinkFault::Unauthorized
                                   ? Translate("Nom d'utilisateur ou mot de passe refusé") + " (" + fault.detail + ")"
                                   : DescribeLinkFault(fault);
    Append(Translate(kError) + " " + reason);
}

void CQVWizardPlan::Keep(std::unique_ptr<CQVPeriphBasic> device, bool tryStream)
{
    CQVPeriphBasic* kept = m_data.NewDevices.AddWithObjects(std::move(device), true);
    if (kept && tryStream)
        TryStream(*kept);
    if (m_events.journal && kept)
        m_events.journal(Translate("Ajout '") + kept->GetTypeName() + "'");
    if (!Wait(m_pauseAfterDeviceMs))
        return;
    Append({});
}

// The device may already have the new password, so a refusal is tried again with it as the current one. When both fail it
// still has the factory password, which `password` then becomes. False when stopped.
bool CQVWizardPlan::SetPassword(BrandIndex brand, IWizardInstaller::TAccess access, std::string& password)
{
    Append("4 - " + Translate("Définition du mot de passe root"));
    const std::string factoryPassword = access.password;
    uint32_t waitMs = 0;
    bool set = m_installer.SetCredentials(brand, access, m_data.DevicePassword, waitMs);
    if (!set && !IsStopped())
    {
        access.password = m_data.DevicePassword;
        waitMs = 0;
        set = m_installer.SetCredentials(brand, access, m_data.DevicePassword, waitMs);
    }
    Append(Result(set));
    password = set ? m_data.DevicePassword : factoryPassword;
    if (waitMs == 0)
        return true;
    Append(Translate("Redémarrage de la caméra............"));
    return Wait(waitMs);
}

// The device's new address takes the mask and gateway of the adapter whose subnet holds it. An empty gateway is sent empty.
void CQVWizardPlan::SetAddress(TWizardDevice& found, CQVPeriphBasic& device, const IWizardInstaller::TAccess& access)
{
    if (!found.KeepAddress && m_freeAddresses.GetCount() == 0)
    {
        Append(Translate("Impossible de définir l'adresse IP : aucune adresse disponible !"));
        return;
    }
    CQVIPAddress address(access.address);
    if (!found.KeepAddress)
    {
        address = m_freeAddresses.GetAt(0);
        m_freeAddresses.Remove(address);
    }

    CQVIPAddress mask = GetDefaultMask(address);
    CQVIPAddress gateway = GetFirstHostAddress(address, mask);
    if (const CQVNetworkAdapter* adapter = FindAdapterHolding(m_data.Adapters, address))
    {
        mask = adapter->GetMask();
        gateway = adapter->GetGateway();
    }

    Append("4 - " + Translate("Définition de l'adresse IP : ") + address.ToString());
    const bool set = m_installer.SetNetworkConfig(
        found.record->BrandIndex, access,
        {address.ToString(), mask.ToString(), gateway.IsEmpty() ? std::string() : gateway.ToString()});
    Append(Result(set));
    if (set)
        device.SetAddress(address.ToString());
}

// The users and the storage are only reported: the wizard's end writes them into the application.
void CQVWizardPlan::ReportUsers()
{
    for (const auto& user : m_data.NewUsers)
    {
        Append("5 - " + Translate("Ajout de l'utilisateur ") + Quoted(user->GetName()));
        Append(Translate(kOk));
        Append({});
    }
}

void CQVWizardPlan::ReportStorage()
{
    if (!DoesStorageChange(m_data))
        return;
    Append("6 - " + Translate("Définition du répertoire d'enregistrement ") + Quoted(m_data.StoragePath));
    Append(DescribeRetention(m_data.StorageDelay));
    Append(Translate(kOk));
    Append({});
}
