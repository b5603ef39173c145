// Finds the devices of the local networks, and gives a found device its address and password (docs/discovery.md).
//
// The searches and requests block for seconds, so a window calls them from a worker; on a CQVThread they end as soon as it is
// asked to stop. One thread uses an installer at a time. The search jobs share only the result list, under that list's lock.
#pragma once

#include "Periphs/Capabilities/ValueTables.h"
#include "Periphs/DeviceHttp.h"
#include "System/Containers/QVList.h"

namespace discovery
{
enum class SsdpVariant;
}

class CQVPeriphInstaller : public CQVObject
{
public:
    static constexpr uint32_t kSearchBudgetMs = 3000;

    struct TPeriph
    {
        ::BrandIndex BrandIndex = ::BrandIndex::None;
        std::string Model = {};      // as CreateByModel knows it
        std::string MacAddress = {}; // "00-1A-2B-3C-4D-5E"; empty for ONVIF
        std::string IPAddress = {};
        std::string LinkLocalAddress = {};
        std::string ServiceAddress = {}; // ONVIF only: URLs, separated by blanks
        bool Added = false;              // for the windows: it is already in the configuration
        std::string AdapterAddress = {};
    };
    using Results = CQVList<TPeriph>;

    // A device's web interface, and a login that it accepts now.
    struct TAccess
    {
        std::string address;
        uint16_t port = CQVHTTPClient::kHttpPort;
        std::string user = {};
        std::string password = {};
    };

    struct TNetworkConfig
    {
        std::string address;
        std::string netmask;
        std::string gateway;
    };

    enum class RequestResult
    {
        Accepted,
        Refused,
        Unanswered,
        NotSent
    };

    std::string_view GetClassName() const override { return "CQVPeriphInstaller"; }

    // Appends what answers. The adapters are searched one after the other, each for the whole budget.
    void SearchDevices(Results& results, uint32_t budgetMs = kSearchBudgetMs);
    void RunProbe(BrandIndex brand, const std::string& adapterAddress, Results& results, uint32_t budgetMs);

    // Changes the machine's routes so that 169.254.x.x devices can be reached, if this process has the right to.
    static void AddLinkLocalRoutes();

    // The first match, or null. An empty MAC address matches nothing. During a search, hold the list's lock.
    static TPeriph* FindByMac(const Results& results, std::string_view macAddress);
    static TPeriph* FindByAddress(const Results& results, std::string_view address);
    static TPeriph* FindByAddressAndBrand(const Results& results, std::string_view address, BrandIndex brand);

    // The probes' duplicate rules. Each holds the list's lock from its look-up to its change.
    // AddIfNew appends the device unless it is listed: with its MAC address or, when it has none, with its address and brand.
    static void AddIfNew(Results& results, TPeriph device);
    static void AddIfNewAddress(Results& results, TPeriph device);
    static void AddIfNewAddressAndBrand(Results& results, TPeriph device);
    static void AddAlways(Results& results, TPeriph device);
    // As AddIfNew; and a D-Link device listed under a model that is the start of this one's takes this one's.
    static void AddIfNewCompletingModel(Results& results, TPeriph device);
    static void SetModelOfMac(Results& results, std::string_view macAddress, std::string model); // when one is listed

    // The port of an ONVIF device: that of the first of its service addresses, 80 without one.
    static uint16_t GetServicePort(std::string_view serviceAddress);

    // From DefaultCredentials.ini. False, and both texts untouched, for a brand that it does not list.
    static bool GetDefaultCredentials(BrandIndex brand, std::string& user, std::string& password);

    // False, too, for a brand that has no such request. `waitMs` is how long the device then needs before the next request.
    [[nodiscard]] bool SetNetworkConfig(BrandIndex brand, const TAccess& device, const TNetworkConfig& config);
    [[nodiscard]] bool SetCredentials(BrandIndex brand, const TAccess& device, const std::string& newPassword, uint32_t& waitMs);

    // One request on a connection of its own. It is accepted with status 200 and a response that holds `expectedText`.
    [[nodiscard]] RequestResult SendDeviceRequest(const TAccess& device, const TDeviceRequest& request,
                                                  std::string_view expectedText = {});
    const CQVBuffer& GetResponseBuffer() const { return m_responseBuffer; } // what the last request received
    bool ResponseHolds(std::string_view text) const;

private:
    class TThreadSearch;

    // Asks the adapter's network and adds what answers, until the budget is spent or its thread is asked to stop.
    using Probe = void (*)(const std::string& adapterAddress, Results& results, uint32_t budgetMs);

    struct TStage
    {
        Probe probe;
        uint32_t shareDivisor = 1; // it listens for the budget divided by this
    };

    struct TBrandProbes
    {
        BrandIndex brand;
        std::vector<TStage> stages; // run in turn
        bool searched = true;       // false: a search starts no job for it, though RunProbe runs it
    };

    static std::span<const TBrandProbes> GetProbes(); // every row is one job of a search
    static void ProbeOnvif(const std::string& adapterAddress, Results& results, uint32_t budgetMs);
    template <discovery::SsdpVariant variant>
    static void ProbeSsdp(const std::string& adapterAddress, Results& results, uint32_t budgetMs);
    static TPeriph* FindSame(const Results& results, const TPeriph& device); // by MAC, or by address and brand

    CQVBuffer m_responseBuffer;
};
