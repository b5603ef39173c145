// Every driver of the server is reached from here, and from nowhere else. Each family's folder has one <Family>Rows.cpp that
// defines the function below, which gives its rows: the type codes under which its drivers are stored, and the model texts
// under which the network search finds them. A static library keeps no driver that registers itself, so none does.
//
// A family adds one line to each of the two lists, in alphabetical order.
#include "Periphs/Drivers/DriverTables.h"

TDriverRows ListActiRows();
TDriverRows ListAdvantechRows();
TDriverRows ListArecontRows();
TDriverRows ListAvtechRows();
TDriverRows ListAxisRows();
TDriverRows ListBaslerRows();
TDriverRows ListBlueEyeVideoRows();
TDriverRows ListBoschRows();
TDriverRows ListBrickcomRows();
TDriverRows ListCanonRows();
TDriverRows ListDLinkRows();
TDriverRows ListDynsaRows();
TDriverRows ListEneoRows();
TDriverRows ListEtrovisionRows();
TDriverRows ListFiberSensysRows();
TDriverRows ListFlirRows();
TDriverRows ListGenericRows();
TDriverRows ListHIKVisionRows();
TDriverRows ListHuntRows();
TDriverRows ListIPCamRows();
TDriverRows ListIQinVisionRows();
TDriverRows ListKamatecRows();
TDriverRows ListLinkcomRows();
TDriverRows ListMobotixRows();
TDriverRows ListOnvifRows();
TDriverRows ListOptexRows();
TDriverRows ListPanasonicRows();
TDriverRows ListPelcoRows();
TDriverRows ListPlustekRows();
TDriverRows ListSamsungRows();
TDriverRows ListSiquraRows();
TDriverRows ListSonyRows();
TDriverRows ListSurvisionRows();
TDriverRows ListVivotekRows();
TDriverRows ListZavioRows();

const DeviceFactory& GetDeviceFactory()
{
    // One family a line, however long the list grows.
    // clang-format off
    static const DeviceFactory factory({
        ListActiRows(),
        ListAdvantechRows(),
        ListArecontRows(),
        ListAvtechRows(),
        ListAxisRows(),
        ListBaslerRows(),
        ListBlueEyeVideoRows(),
        ListBoschRows(),
        ListBrickcomRows(),
        ListCanonRows(),
        ListDLinkRows(),
        ListDynsaRows(),
        ListEneoRows(),
        ListEtrovisionRows(),
        ListFiberSensysRows(),
        ListFlirRows(),
        ListGenericRows(),
        ListHIKVisionRows(),
        ListHuntRows(),
        ListIPCamRows(),
        ListIQinVisionRows(),
        ListKamatecRows(),
        ListLinkcomRows(),
        ListMobotixRows(),
        ListOnvifRows(),
        ListOptexRows(),
        ListPanasonicRows(),
        ListPelcoRows(),
        ListPlustekRows(),
        ListSamsungRows(),
        ListSiquraRows(),
        ListSonyRows(),
        ListSurvisionRows(),
        ListVivotekRows(),
        ListZavioRows(),
    });
    // clang-format on
    return factory;
}
