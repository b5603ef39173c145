// The Sony models that differ from their generation only in data (SonyRows.cpp, with the rows of every Sony driver).
// Functions of no state, for any thread.
#pragma once

#include "Periphs/QVPeriphModel.h"

TDeviceModel DescribeSonyRZ30(); // the first generation's SNC-RZ30; its sizes also serve the universal driver's old cameras
TDeviceModel DescribeSonyCS3();
