// The Sony models that differ from their generation only in data, and the rows through which the factory knows every Sony
// driver.
#pragma once

#include "Periphs/DeviceFactory.h"
#include "Periphs/QVPeriphModel.h"

TDeviceModel DescribeSonyRZ30(); // the first generation's SNC-RZ30; its sizes also serve the universal driver's old cameras
TDeviceModel DescribeSonyCS3();

std::vector<TTypeRow> ListSonyTypes();
std::vector<TModelRule> ListSonyModelRules();
