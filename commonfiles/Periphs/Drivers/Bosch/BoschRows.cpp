#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Bosch/QVPeriphBosch.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

constexpr PeriphType kVG4 = 0x01240001;
constexpr PeriphType kNDC274 = 0x01240002;

// The VG4 dome moves by itself; the other models keep the vendor's PTZ.
struct TBoschExtra
{
    bool dome = false;
};

using TBoschRow = TModelRow<TBoschExtra>;

const TBoschRow kModels[] = {
    {{.type = kVG4, .name = "Bosch VG4 AutoDome IVA", .testedFirmware = "F0002E41/26500454"}, {.dome = true}},
    {{.type = kNDC274, .name = "Bosch NDC-274-P", .testedFirmware = "F0003541/58500550"}},
};

// Both streams in MJPEG or H.264 at the default qualities; the sizes and rates are the camera's own.
TDeviceModel Describe(const TBoschRow& row)
{
    TVideoCodecCaps caps;
    FillDefaultQualities(caps.qualities);
    TDeviceModel model = row.model;
    model.streamCounts = {2, 2};
    FillDefaultRotations(model.rotations);
    model.firstStream = model.secondStream = {{kCodecMJPEG, caps}, {kCodecH264, caps}};
    if (row.extra.dome)
        model.ptz = {.panTilt = true, .zoom = true, .continuous = true};
    return model;
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphBosch, Describe>, "a Bosch type code"};

} // namespace

TDriverRows ListBoschRows()
{
    return kRows.List(
        {
            {BrandIndex::Bosch, ModelContains({"VG4 AutoDome IVA"}), kRows.Maker(kVG4)},
            {BrandIndex::Bosch, ModelContains({"NDC-274-P"}), kRows.Maker(kNDC274)},
            {BrandIndex::Bosch, ModelContains({"FLEXIDOME IP panoramic 7000 MP"}), MakeDevice<CQVPeriphBoschIP7000MP>},
            {BrandIndex::Bosch, AnyModel(), MakeDevice<CQVPeriphBoschONVIF>, "Bosch "},
        },
        {
            {CQVPeriphBoschONVIF::kCameraType, MakeDevice<CQVPeriphBoschONVIF>},
            {CQVPeriphBoschONVIF::kServerType, MakeDevice<CQVPeriphBoschONVIF>},
            {CQVPeriphBoschIP7000MP::kCameraType, MakeDevice<CQVPeriphBoschIP7000MP>},
            {CQVPeriphBoschIP7000MP::kServerType, MakeDevice<CQVPeriphBoschIP7000MP>, {}, CatalogueEntry::Hidden},
        });
}
