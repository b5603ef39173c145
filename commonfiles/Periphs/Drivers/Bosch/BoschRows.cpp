#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Bosch/QVPeriphBosch.h"

namespace
{

TDeviceModel DescribeVG4()
{
    TDeviceModel model = CQVPeriphBosch::DescribeVendor();
    model.type = 0x01240001;
    model.name = "Bosch VG4 AutoDome IVA";
    model.testedFirmware = "F0002E41/26500454";
    model.ptz = {.panTilt = true, .zoom = true, .continuous = true};
    return model;
}

TDeviceModel DescribeNDC274()
{
    TDeviceModel model = CQVPeriphBosch::DescribeVendor();
    model.type = 0x01240002;
    model.name = "Bosch NDC-274-P";
    model.testedFirmware = "F0003541/58500550";
    return model;
}

std::unique_ptr<CQVPeriphBasic> MakeVG4()
{
    return std::make_unique<CQVPeriphBosch>(DescribeVG4());
}

std::unique_ptr<CQVPeriphBasic> MakeNDC274()
{
    return std::make_unique<CQVPeriphBosch>(DescribeNDC274());
}

} // namespace

TDriverRows ListBoschRows()
{
    return {
        .types =
            {
                {0x01240001, MakeVG4},
                {0x01240002, MakeNDC274},
                {CQVPeriphBoschONVIF::kCameraType, MakeDevice<CQVPeriphBoschONVIF>},
                {CQVPeriphBoschONVIF::kServerType, MakeDevice<CQVPeriphBoschONVIF>},
                {CQVPeriphBoschIP7000MP::kCameraType, MakeDevice<CQVPeriphBoschIP7000MP>},
                {CQVPeriphBoschIP7000MP::kServerType, MakeDevice<CQVPeriphBoschIP7000MP>, {}, CatalogueEntry::Hidden},
            },
        .rules =
            {
                {BrandIndex::Bosch, ModelContains({"VG4 AutoDome IVA"}), MakeVG4},
                {BrandIndex::Bosch, ModelContains({"NDC-274-P"}), MakeNDC274},
                {BrandIndex::Bosch, ModelContains({"FLEXIDOME IP panoramic 7000 MP"}), MakeDevice<CQVPeriphBoschIP7000MP>},
                {BrandIndex::Bosch, AnyModel(), MakeDevice<CQVPeriphBoschONVIF>, "Bosch "},
            },
    };
}
