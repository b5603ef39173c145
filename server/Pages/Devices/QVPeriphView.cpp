#include "Pages/Devices/QVPeriphView.h"

#include "Periphs/QVPeriphBasic.h"
#include "System/App/QVDico.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace
{

// The drivers that serve a whole range of models go by the name of the interface that they speak.
const std::map<PeriphType, std::string_view> kFamilyNames{
    {0x01010074, "AXIS (VAPIX V3.0)"},       // not translated
    {0x0201001A, "AXIS (VAPIX V3.0)"},       // not translated
    {0x0108001B, "Sony (SDK V5.8.0)"},       // not translated
    {0x0108001D, "Sony G6 (API V1.8.0)"},    // not translated
    {0x0108001E, "Sony G7 (API V0.5.0)"},    // not translated
    {0x01060010, "Vivotek (8000 serie)"},    // not translated
    {0x02030003, "Vivotek (8000 serie)"},    // not translated
    {0x010D0003, "Samsung (SUNAPI 2.3.2)"},  // not translated
    {0x01130014, "ACTi (API V2.3.07)"},      // not translated
    {0x02040002, "ACTi (API V2.3.07)"},      // not translated
    {0x01160007, "HIKVision (ISAPI V2.0)"},  // not translated
    {0x01200001, "ONVIF (V2.0)"},            // not translated
    {0x02050001, "ONVIF (V2.0)"},            // not translated
    {0x01240003, "Bosch (ONVIF/RCP+)"},      // not translated
    {0x02060001, "Bosch (ONVIF/RCP+)"},      // not translated
    {0x04040001, "Fiber SenSys (API V1.0)"}, // not translated
};

// A driver for fixed and moving cameras alike belongs to neither group.
bool HangsUnderVendor(PeriphType type)
{
    constexpr std::array<PeriphType, 3> kSeries{0x01080021, 0x01060001, 0x01060002};
    constexpr std::array kBrands{BrandIndex::Generic, BrandIndex::Tovu, BrandIndex::ONVIF, BrandIndex::Survision};
    return kFamilyNames.contains(type) || std::ranges::count(kSeries, type) ||
           std::ranges::count(kBrands, GetBrandIndexOfType(type));
}

// The search and the factory-default credentials know no vendor for these I/O devices, but the operator looks for them under
// their makers.
BrandIndex GetCatalogueBrand(PeriphType type)
{
    constexpr std::array kVendorsOfCodes{std::pair{0x0404U, BrandIndex::FiberSenSys}, std::pair{0x0405U, BrandIndex::Optex}};
    const auto known = std::ranges::find(kVendorsOfCodes, type >> 16, &std::pair<uint32_t, BrandIndex>::first);
    return known != kVendorsOfCodes.end() ? known->second : GetBrandIndexOfType(type);
}

TModelNode MakeRoot(DeviceCategory category)
{
    switch (category)
    {
    case DeviceCategory::Camera: return {Translate("Caméras"), "camera"};
    case DeviceCategory::VideoServer: return {Translate("Encodeurs vidéo"), "server"};
    case DeviceCategory::IODevice: break;
    }
    return {Translate("Entrées/Sorties"), "io"};
}

TModelNode& GetBranch(TModelNode& parent, const std::string& text, std::string_view icon)
{
    const auto found = std::ranges::find_if(parent.children, [&](const auto& node) { return !node.type && node.text == text; });
    return found != parent.children.end() ? *found : parent.children.emplace_back(TModelNode{text, icon});
}

// An operator looks a maker up by its name, whatever the case of its first model.
void SortVendors(TModelNode& root)
{
    const auto lower = [](unsigned char letter) { return std::tolower(letter); };
    std::ranges::stable_sort(root.children, [&](const TModelNode& a, const TModelNode& b) {
        return std::ranges::lexicographical_compare(a.text, b.text, {}, lower, lower);
    });
}

} // namespace

void CQVPeriphView::BuildCatalogue(const DeviceFactory& factory)
{
    m_entries.clear();
    for (const PeriphType type : factory.GetCatalogueTypeCodes())
    {
        const auto device = factory.CreateByType(type);
        const auto family = kFamilyNames.find(type);
        m_entries.push_back({type, family != kFamilyNames.end() ? std::string(family->second) : device->GetDisplayName(),
                             device->GetDescriptor().HasPTZ()});
    }
    std::ranges::stable_sort(m_entries, {}, &TEntry::name);
}

std::vector<TModelNode> CQVPeriphView::FillModelTree(std::optional<DeviceCategory> only) const
{
    std::vector<TModelNode> roots;
    for (const DeviceCategory category : {DeviceCategory::Camera, DeviceCategory::VideoServer, DeviceCategory::IODevice})
    {
        if (only && only != category)
            continue;
        roots.push_back(MakeRoot(category));
        for (const TEntry& entry : m_entries)
        {
            const BrandIndex brand = GetCatalogueBrand(entry.type);
            if (GetCategory(entry.type) != category || brand == BrandIndex::None)
                continue;
            TModelNode& vendor = GetBranch(roots.back(), GetBrandName(brand), "folder");
            if (category == DeviceCategory::Camera)
                InsertCameraModel(vendor, entry);
            else
                vendor.children.push_back({entry.name, roots.back().icon, entry.type});
        }
        SortVendors(roots.back());
    }
    return roots;
}

void CQVPeriphView::InsertCameraModel(TModelNode& vendor, const TEntry& entry)
{
    const std::string_view icon = entry.ptz ? "dome" : "camera";
    TModelNode& parent = HangsUnderVendor(entry.type) ? vendor : GetBranch(vendor, Translate(entry.ptz ? "PTZ" : "Fixes"), icon);
    parent.children.push_back({entry.name, icon, entry.type});
}
