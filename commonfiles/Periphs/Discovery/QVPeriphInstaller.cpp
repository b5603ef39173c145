#include "Periphs/Discovery/QVPeriphInstaller.h"

#include "Periphs/Discovery/DiscoveryReplies.h"

#include "Network/Protocols/ONVIF/QVOnvifClient.h"
#include "Network/QVNetworkAdapter.h"
#include "System/App/Directories.h"
#include "System/Config/QVIni.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "System/QVTimeout.h"
#include "System/Text/Format.h"
#include "System/Text/NetworkText.h"
#include "System/Text/Text.h"
#include "platform/Process.h"

#include <algorithm>
#include <ranges>

namespace
{

using TPeriph = CQVPeriphInstaller::TPeriph;
using Results = CQVPeriphInstaller::Results;

constexpr int kUnauthorized = 401;
constexpr uint32_t kResponseTimeoutMs = 10000;
constexpr int kMaxAttempts = 3; // as it is, with Digest, and with a nonce that replaces a stale one

constexpr int kRouteTimeoutMs = 2000;
constexpr uint32_t kFirstRouteMetric = 1000;

template <class Predicate>
TPeriph* FindFirst(const Results& results, Predicate matches)
{
    const auto found = std::ranges::find_if(results, [&](const auto& device) { return matches(*device); });
    return found == results.end() ? nullptr : found->get();
}

bool SendRequest(DeviceHttpClient& client, const CQVPeriphInstaller::TAccess& device, const TDeviceRequest& request)
{
    return !CQVThread::IsCurrentStopRequested() &&
           client.Connect(device.address, device.port, DeviceHttpClient::kConnectTimeoutMs) && client.SendDeviceRequest(request);
}

} // namespace

// One brand's probes on one adapter, for as long as the object lives. They run as the thread's start, which a stop asked for
// before the thread is scheduled does not skip: every probe sends its first query even when the search has no time to listen.
class CQVPeriphInstaller::TThreadSearch
{
public:
    explicit TThreadSearch(std::function<void()> probe) : m_thread("TThreadSearch")
    {
        m_thread.SetOnStart([probe = std::move(probe)] {
            probe();
            return false;
        });
        m_thread.Start();
    }

private:
    CQVThread m_thread;
};

void CQVPeriphInstaller::SearchDevices(Results& results, uint32_t budgetMs)
{
    CQVList<CQVNetworkAdapter> adapters;
    if (!EnumerateNetworkAdapters(adapters))
        return;
    for (const auto& adapter : adapters)
    {
        const std::string address = adapter->GetAddress().ToString();
        std::list<TThreadSearch> jobs;
        for (const TBrandProbes& row : GetProbes() | std::views::filter(&TBrandProbes::searched))
            jobs.emplace_back([&, brand = row.brand] { RunProbe(brand, address, results, budgetMs); });
        if (!CQVThread::Sleep(budgetMs))
            return;
    }
}

std::span<const CQVPeriphInstaller::TBrandProbes> CQVPeriphInstaller::GetProbes()
{
    using discovery::ProbeOf;
    using enum discovery::VendorProbe;
    using discovery::SsdpVariant;
    constexpr uint32_t kHalf = 2;
    // In the order in which a search starts them on each adapter.
    static const std::array probes{
        TBrandProbes{BrandIndex::Axis, {{ProbeOf<MdnsAxis>}}},
        TBrandProbes{BrandIndex::IQinVision, {{ProbeOf<IQinVision>}}},
        TBrandProbes{BrandIndex::Vivotek, {{ProbeOf<VivotekDLink>, kHalf}, {ProbeOf<Vivotek>, kHalf}}},
        TBrandProbes{BrandIndex::PlusTek, {{ProbeOf<PlusTek>}}},
        TBrandProbes{BrandIndex::Advantech, {{ProbeOf<Advantech>}}},
        TBrandProbes{BrandIndex::Sony, {{ProbeOf<Sony>}}},
        TBrandProbes{BrandIndex::Arecont, {{ProbeOf<Arecont>}}},
        TBrandProbes{BrandIndex::HIKVision, {{ProbeSsdp<SsdpVariant::RootDevice>}}},
        TBrandProbes{BrandIndex::Samsung, {{ProbeOf<SamsungA>, kHalf}, {ProbeOf<SamsungB>, kHalf}}},
        TBrandProbes{BrandIndex::Panasonic, {{ProbeOf<PanasonicA>, kHalf}, {ProbeOf<PanasonicB>, kHalf}}},
        TBrandProbes{BrandIndex::NG, {{ProbeSsdp<SsdpVariant::SecurityCamera>}}},
        TBrandProbes{BrandIndex::Digitus, {{ProbeOf<AvSearch>}}},
        TBrandProbes{BrandIndex::ACTi, {{ProbeOf<Acti>}}},
        TBrandProbes{BrandIndex::Eneo, {{ProbeOf<Eneo>}}},
        TBrandProbes{BrandIndex::Brickcom, {{ProbeOf<Brickcom>}}},
        TBrandProbes{BrandIndex::Tovu, {{ProbeOf<ScreenRecorder>}}},
        TBrandProbes{BrandIndex::Canon, {{ProbeOf<Canon>}}},
        TBrandProbes{BrandIndex::FLIR, {{ProbeOf<Flir>}}},
        TBrandProbes{BrandIndex::Pelco, {{ProbeSsdp<SsdpVariant::BasicDevice>}}},
        TBrandProbes{BrandIndex::ONVIF, {{ProbeOnvif}}},
        TBrandProbes{BrandIndex::Bosch, {{ProbeOf<Bosch>}}},
        TBrandProbes{BrandIndex::Survision, {{ProbeOf<Survision>}}},
        TBrandProbes{BrandIndex::Etrovision, {{ProbeOf<Etrovision>}}},
        TBrandProbes{BrandIndex::DLink, {{ProbeOf<VivotekDLink>, kHalf}, {ProbeOf<DLink>, kHalf}}},
        TBrandProbes{BrandIndex::Mobotix, {{ProbeOf<MdnsMobotix>}}},
        TBrandProbes{BrandIndex::FiberSenSys, {{ProbeOf<FiberSenSys>}}},
        // Searched by no job of their own: the HIKVision job finds Zavio devices too.
        TBrandProbes{BrandIndex::Hunt, {{ProbeOf<Hunt>}, {ProbeOf<VivotekDLink>, kHalf}}, false},
        TBrandProbes{BrandIndex::Zavio, {{ProbeSsdp<SsdpVariant::RootDevice>}}, false},
    };
    return probes;
}

template <discovery::SsdpVariant variant>
void CQVPeriphInstaller::ProbeSsdp(const std::string& adapterAddress, Results& results, uint32_t budgetMs)
{
    discovery::ProbeSsdp(adapterAddress, results, budgetMs, variant);
}

void CQVPeriphInstaller::RunProbe(BrandIndex brand, const std::string& adapterAddress, Results& results, uint32_t budgetMs)
{
    const auto probes = GetProbes();
    const auto row = std::ranges::find(probes, brand, &TBrandProbes::brand);
    if (row == probes.end())
        return;
    for (const TStage& stage : row->stages)
        stage.probe(adapterAddress, results, budgetMs / stage.shareDivisor);
}

void CQVPeriphInstaller::ProbeOnvif(const std::string& adapterAddress, Results& results, uint32_t budgetMs)
{
    const CQVTimeout budget(budgetMs);
    CQVOnvifClient client;
    if (!client.SendProbe(adapterAddress))
        return;
    while (!budget.IsExpired() && !CQVThread::IsCurrentStopRequested() && client.WaitForProbeMatch(budget.GetRemaining()))
    {
        const std::optional<TOnvifProbeMatch> match = client.ReadProbeMatches();
        if (match && !match->address.empty() && !match->name.empty())
            AddIfNew(results, {.BrandIndex = BrandIndex::ONVIF,
                               .Model = match->name,
                               .IPAddress = match->address,
                               .ServiceAddress = match->serviceAddresses,
                               .AdapterAddress = adapterAddress});
    }
}

void CQVPeriphInstaller::AddLinkLocalRoutes()
{
    // The system refuses a second route to the same network unless its metric differs.
    uint32_t metric = kFirstRouteMetric;
    int failures = 0;
    for (const platform::Adapter& adapter : platform::ListAdapters().value_or(std::vector<platform::Adapter>()))
    {
        platform::Command command;
        command.arguments = {ToNative("ip"),  ToNative("route"), ToNative("replace"), ToNative("169.254.0.0/16"),
                             ToNative("dev"), adapter.name,      ToNative("metric"),  ToNative(FormatUInt64(metric++))};
        const std::optional<platform::RunResult> result = platform::Run(command, kRouteTimeoutMs);
        failures += !result || !result->status.Succeeded();
    }
    if (failures > 0)
        QV_INFO("system", "no link-local route could be added on %d adapter(s)", failures);
}

TPeriph* CQVPeriphInstaller::FindByMac(const Results& results, std::string_view macAddress)
{
    return FindFirst(results, [&](const TPeriph& device) { return !macAddress.empty() && device.MacAddress == macAddress; });
}

TPeriph* CQVPeriphInstaller::FindByAddress(const Results& results, std::string_view address)
{
    return FindFirst(results, [&](const TPeriph& device) { return device.IPAddress == address; });
}

TPeriph* CQVPeriphInstaller::FindByAddressAndBrand(const Results& results, std::string_view address, BrandIndex brand)
{
    return FindFirst(results, [&](const TPeriph& device) { return device.IPAddress == address && device.BrandIndex == brand; });
}

TPeriph* CQVPeriphInstaller::FindSame(const Results& results, const TPeriph& device)
{
    return device.MacAddress.empty() ? FindByAddressAndBrand(results, device.IPAddress, device.BrandIndex)
                                     : FindByMac(results, device.MacAddress);
}

void CQVPeriphInstaller::AddIfNew(Results& results, TPeriph device)
{
    const auto lock = results.Lock();
    if (!FindSame(results, device))
        results.Add(std::make_unique<TPeriph>(std::move(device)));
}

void CQVPeriphInstaller::AddIfNewAddress(Results& results, TPeriph device)
{
    const auto lock = results.Lock();
    if (!FindByAddress(results, device.IPAddress))
        results.Add(std::make_unique<TPeriph>(std::move(device)));
}

void CQVPeriphInstaller::AddIfNewAddressAndBrand(Results& results, TPeriph device)
{
    const auto lock = results.Lock();
    if (!FindByAddressAndBrand(results, device.IPAddress, device.BrandIndex))
        results.Add(std::make_unique<TPeriph>(std::move(device)));
}

void CQVPeriphInstaller::AddAlways(Results& results, TPeriph device)
{
    const auto lock = results.Lock();
    results.Add(std::make_unique<TPeriph>(std::move(device)));
}

// The D-Link answer on port 10000 names the model only up to its first hyphen, which the factory does not know.
void CQVPeriphInstaller::AddIfNewCompletingModel(Results& results, TPeriph device)
{
    const auto lock = results.Lock();
    TPeriph* listed = FindSame(results, device);
    if (!listed)
        results.Add(std::make_unique<TPeriph>(std::move(device)));
    else if (listed->BrandIndex == device.BrandIndex && device.Model.starts_with(listed->Model))
        listed->Model = std::move(device.Model);
}

void CQVPeriphInstaller::SetModelOfMac(Results& results, std::string_view macAddress, std::string model)
{
    const auto lock = results.Lock();
    if (TPeriph* listed = FindByMac(results, macAddress))
        listed->Model = std::move(model);
}

uint16_t CQVPeriphInstaller::GetServicePort(std::string_view serviceAddress)
{
    const std::string_view urls = TrimLeft(serviceAddress);
    const std::string_view first = urls.substr(0, urls.find_first_of(kWhiteSpace));
    std::string scheme, host, port, path;
    SplitUrl(first, scheme, host, port, path);
    return port.empty() ? CQVHTTPClient::kHttpPort : ParseUInt16(port);
}

bool CQVPeriphInstaller::GetDefaultCredentials(BrandIndex brand, std::string& user, std::string& password)
{
    CQVIni file;
    if (!file.Load(GetProgramDirectory(), "DefaultCredentials.ini") || !file.SelectSection(GetBrandName(brand)) ||
        !file.GetValue("User", user))
        return false;
    if (!file.GetValue("Password", password))
        password.clear();
    return true;
}

CQVPeriphInstaller::RequestResult CQVPeriphInstaller::SendDeviceRequest(const TAccess& device, const TDeviceRequest& request,
                                                                        std::string_view expectedText)
{
    constexpr int kOk = 200;
    DeviceHttpClient client;
    const bool anonymous = device.user.empty() && device.password.empty();
    client.SetAuthentication(anonymous ? AuthScheme::None : AuthScheme::Basic, device.user, device.password);
    for (int attempt = 0; attempt < kMaxAttempts; ++attempt)
    {
        m_responseBuffer.Clear();
        if (!SendRequest(client, device, request))
            return RequestResult::NotSent;
        const bool complete = client.WaitResponse(m_responseBuffer, kResponseTimeoutMs);
        const int status = CQVHTTPClient::GetStatusCode(m_responseBuffer);
        if (!complete)
            return status > kOk ? RequestResult::Refused : RequestResult::Unanswered;
        if (status != kUnauthorized)
            return status == kOk && ResponseHolds(expectedText) ? RequestResult::Accepted : RequestResult::Refused;
        if (!client.ShouldRetryAuthentication(m_responseBuffer))
            break;
        client.SetAuthentication(AuthScheme::Digest, device.user, device.password);
        client.ParseAuthenticationChallenge(m_responseBuffer);
        client.Disconnect();
    }
    return RequestResult::Refused;
}

// The body is looked at decoded too, as the end of a chunk may fall within the text.
bool CQVPeriphInstaller::ResponseHolds(std::string_view text) const
{
    return Contains(m_responseBuffer.GetText(), text) || Contains(CQVHTTPClient::GetBody(m_responseBuffer), text);
}
