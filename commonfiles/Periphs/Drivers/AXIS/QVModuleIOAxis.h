// The I/O modules of AXIS devices. The vendor's paths are the device's; the queries are those of the vendor's documented HTTP
// interface (docs/devices.md marks them as inferred): "check=<n>" answered by a line "input<n>=0|1", and "action=<n>:/" to
// activate an output or "action=<n>:\" to release it. The 5.x, door-station, M1031 and M1054 modules do the same.
// The device owns them; everything here belongs to the module's thread.
#pragma once

#include "Periphs/Drivers/AXIS/QVPeriphAXIS.h"
#include "Periphs/ModuleIO/QVModuleIOHTTP.h"
#include "Periphs/Videos/VendorStream.h"

class CQVModuleIOAxis : public WithDevicePaths<CQVModuleIOHTTP, CQVPeriphAXIS>
{
public:
    std::string_view GetClassName() const override { return "CQVModuleIOAxis"; }

    std::vector<std::string> BuildInputPolls(const std::vector<TPort>& inputs) const override;
    std::optional<bool> FindInputState(std::string_view reply, int number) const override;
    std::vector<std::string> BuildOutputRequests(const std::vector<TPort>& outputs, const std::vector<bool>& wanted,
                                                 const std::vector<size_t>& changed) const override;
};

// The modules that only the name tells apart.
template <size_t N>
struct TModuleName
{
    constexpr TModuleName(const char (&text)[N]) { std::copy_n(text, N, name); } // NOLINT: a literal becomes the name
    char name[N];
};

template <TModuleName Name>
class CQVModuleIOAxisModel : public CQVModuleIOAxis
{
public:
    std::string_view GetClassName() const override { return Name.name; }
};

using CQVModuleIOAxis_5xx = CQVModuleIOAxisModel<"CQVModuleIOAxis_5xx">;
using CQVModuleIOAxisA8004 = CQVModuleIOAxisModel<"CQVModuleIOAxisA8004">;
using CQVModuleIOAxisA8105 = CQVModuleIOAxisModel<"CQVModuleIOAxisA8105">;
using CQVModuleIOAxisM1031 = CQVModuleIOAxisModel<"CQVModuleIOAxisM1031">;
using CQVModuleIOAxisM1054 = CQVModuleIOAxisModel<"CQVModuleIOAxisM1054">;
