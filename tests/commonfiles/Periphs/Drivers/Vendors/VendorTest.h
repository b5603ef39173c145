// What the tests of the vendor drivers share: a French number locale, size labels, and a device list to save and load.
#pragma once

#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/QVListPeriphBasic.h"
#include "Periphs/QVPeriphBasic.h"
#include "support/Child.h"
#include "support/Places.h"

#include <gmock/gmock.h>

#include <clocale>

namespace test
{

// Numbers written with a comma, for as long as it lives.
class FrenchNumbers
{
public:
    FrenchNumbers()
    {
        EXPECT_EQ(RunProgram({"localedef", "-i", "fr_FR", "-f", "ISO-8859-1", m_locales.Path("fr_FR")}).exitCode, 0);
        setenv("LOCPATH", m_locales.Path().c_str(), 1);
        m_active = std::setlocale(LC_NUMERIC, "fr_FR") != nullptr;
    }
    ~FrenchNumbers()
    {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }
    bool IsActive() const { return m_active; }

private:
    TempDir m_locales;
    bool m_active = false;
};

inline std::vector<std::string> ListSizes(const CQVPeriphBasic& device, int stream, std::string_view codec)
{
    std::vector<std::string> labels;
    for (const ResolutionId id : FindVideoCodecCaps(device.GetDescriptor().video, stream, codec).resolutions.GetValues())
        labels.push_back(GetResolution(id).label);
    return labels;
}

inline std::unique_ptr<CQVPeriphBasic> Create(PeriphType type)
{
    return GetDeviceFactory().CreateByType(type);
}

} // namespace test
