#include "Periphs/DeviceFactory.h"
#include "Periphs/Drivers/Kamatec/QVPeriphKamatec.h"
#include "Periphs/Drivers/ModelRows.h"

namespace
{

constexpr PeriphType k2CD852MF = 0x01100001;
constexpr PeriphType k2CD752MF = 0x01100002;

const TDeviceModel kModels[] = {{.type = k2CD852MF, .name = "Kamatec 2CD852MF"}, {.type = k2CD752MF, .name = "Kamatec 2CD752MF"}};

// Nothing configures these cameras: they offer the codecs that their RTSP may bring, and the SDP tells which it is.
TDeviceModel Describe(const TDeviceModel& row)
{
    return WithSameStreams(row, {kCodecH264, kCodecMJPEG});
}

const TRowsByType kRows{kModels, DriverOf<CQVPeriphKamatec, Describe>, "a Kamatec type code"};

} // namespace

TDriverRows ListKamatecRows()
{
    return kRows.List({
        {BrandIndex::Kamatec, ModelEquals({"DS2CD852MF"}), kRows.Maker(k2CD852MF)},
        {BrandIndex::Kamatec, ModelEquals({"DS2CD752MF"}), kRows.Maker(k2CD752MF)},
    });
}
