/*
 * Checks the global device factory against two tables written out by hand. The first test makes a
 * device from each numeric type code and compares its class, name, PTZ flag and place in the
 * catalogue. The second starts from a brand and the model text that discovery reports, and checks
 * which type code and name come out. The tests share no state beyond the factory, so a new model
 * needs no more than a row here.
 */
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/QVPeriphBasic.h"

#include <gtest/gtest.h>

namespace
{

// The Bosch, Panasonic and Sony rows of the factory: what each code makes, and whether an operator may pick it.
TEST(CameraFamilyRows, EachCodeMakesItsDriver)
{
    const struct
    {
        PeriphType type;
        std::string_view driver;
        std::string_view name;
        bool ptz;
        // The default lets a row leave this value out. The rows that write false, 0x02060002 and
        // 0x01080020, can still be made by code but must be missing from the catalogue.
        bool listed = true;
    } rows[] = {
        {0x01240001, "CQVPeriphBosch", "Bosch VG4 AutoDome IVA", true},
        {0x01240002, "CQVPeriphBosch", "Bosch NDC-274-P", false},
        {0x01240003, "CQVPeriphBoschONVIF", "Bosch (ONVIF/RCP+)", false},
        {0x02060001, "CQVPeriphBoschONVIF", "Bosch (ONVIF/RCP+)", false},
        {0x01240004, "CQVPeriphBoschIP7000MP", "Bosch FLEXIDOME IP panoramic 7000 MP", false},
        {0x02060002, "CQVPeriphBoschIP7000MP", "Bosch FLEXIDOME IP panoramic 7000 MP", false, false},
        {0x010e0001, "CQVPeriphPanasonic", "Panasonic NS202A", true},
        {0x010e0002, "CQVPeriphPanasonic", "Panasonic NP240", false},
        {0x010e0003, "CQVPeriphPanasonic", "Panasonic NP304", false},
        {0x010e0004, "CQVPeriphPanasonicBB", "Panasonic BL-C1", false},
        {0x010e0005, "CQVPeriphPanasonicBB", "Panasonic NF302E", false},
        {0x010e0006, "CQVPeriphPanasonicSF336", "Panasonic WV-SF336", false},
        {0x010e0007, "CQVPeriphPanasonicIPro", "Panasonic WV-NW502S", false},
        {0x010e0008, "CQVPeriphPanasonicWV", "Panasonic WV-SP105", false},
        {0x010e0009, "CQVPeriphPanasonicIPro", "Panasonic WV-SP306", false},
        {0x010e000a, "CQVPeriphPanasonicWV", "Panasonic WV-SW395", true},
        {0x010e000b, "CQVPeriphPanasonicWV", "Panasonic WV-SW396", true},
        {0x010e000c, "CQVPeriphPanasonicWVSW458", "Panasonic WV-SW458", false},
        {0x010e000d, "CQVPeriphPanasonicWV", "Panasonic WV-SW355", false},
        {0x010e000e, "CQVPeriphPanasonicWV", "Panasonic WV-SC384", true},
        {0x010e000f, "CQVPeriphPanasonicWV", "Panasonic WV-SC385", true},
        {0x01080005, "CQVPeriphSony_V2", "Sony SNC-CS3", false},
        {0x01080006, "CQVPeriphSony_V1", "Sony SNC-RZ30", true},
        {0x0108001b, "CQVPeriphSony_Universal", "Sony (SDK V5.8.0)", false},
        {0x0108001c, "CQVPeriphSonyHM662", "Sony SNC-HM662", false},
        {0x0108001d, "CQVPeriphSony_V6", "Sony G6 (API V1.8.0)", false},
        {0x0108001e, "CQVPeriphSony_V7", "Sony G7 (API V0.5.0)", false},
        {0x0108001f, "CQVPeriphSonyVM772R", "Sony SNC-VM772R", false},
        {0x01080020, "CQVPeriphSonyVM772RSub", "Sony SNC-VM772R", false, false},
        {0x01080021, "CQVPeriphSony_V5", "Sony G5 (stream only)", true},
    };
    // Fetched once, as the catalogue does not depend on the row.
    const std::vector<PeriphType> listed = GetDeviceFactory().GetCatalogueTypeCodes();
    for (const auto& row : rows)
    {
        const auto device = GetDeviceFactory().CreateByType(row.type);
        // ASSERT rather than EXPECT, because the lines below dereference the device. The code is
        // printed in hex so that it can be searched for in the table.
        ASSERT_NE(device, nullptr) << std::hex << row.type;
        EXPECT_EQ(device->GetClassName(), row.driver) << std::hex << row.type;
        EXPECT_EQ(device->GetTypeName(), row.name);
        EXPECT_EQ(device->GetDescriptor().HasPTZ(), row.ptz) << row.name;
        // A listed code has to be in the catalogue exactly once, so a duplicate entry fails too,
        // with a count of 2.
        EXPECT_EQ(std::ranges::count(listed, row.type) == 1, row.listed) << row.name;
    }
    // A family code whose low 16 bits are zero names no model, and the factory answers null
    // instead of picking a default.
    for (const PeriphType base : {0x01080000U, 0x010e0000U, 0x01240000U})
        EXPECT_EQ(GetDeviceFactory().CreateByType(base), nullptr);
}

// A row may keep its own name or take the discovered one. "SONY CS3" becomes the fixed "Sony
// SNC-CS3", while "SNC-EM632" makes type 0x0108001d, called "Sony G6 (API V1.8.0)" when made by
// code, but here named "Sony SNC-EM632".
TEST(CameraFamilyRows, DiscoveredModelsFindTheirDriver)
{
    const struct
    {
        BrandIndex brand;
        std::string_view model;
        PeriphType type;
        std::string_view name;
    } cases[] = {
        {BrandIndex::Sony, "SONY CS3", 0x01080005, "Sony SNC-CS3"},
        {BrandIndex::Sony, "SNC-HM662", 0x0108001c, "Sony SNC-HM662"},
        {BrandIndex::Sony, "SNC-VM772R", 0x0108001f, "Sony SNC-VM772R"},
        {BrandIndex::Sony, "SNC-EM632", 0x0108001d, "Sony SNC-EM632"},
        {BrandIndex::Sony, "SNC-VB770", 0x0108001e, "Sony SNC-VB770"},
        {BrandIndex::Sony, "SNC-RX550", 0x0108001b, "Sony SNC-RX550"},
        {BrandIndex::Panasonic, "SW458", 0x010e000c, "Panasonic WV-SW458"},
        {BrandIndex::Panasonic, "SC385", 0x010e000f, "Panasonic WV-SC385"},
    };
    for (const auto& c : cases)
    {
        const auto device = GetDeviceFactory().CreateByModel(c.brand, c.model);
        // Stops at the first model that no rule matches, since the device is dereferenced next.
        ASSERT_NE(device, nullptr) << c.model;
        EXPECT_EQ(device->GetTypeCode(), c.type) << c.model;
        EXPECT_EQ(device->GetTypeName(), c.name);
    }
}

} // namespace
