// The factory that knows every driver of the server. Any thread may call it.
#pragma once

#include "Periphs/DeviceFactory.h"

const DeviceFactory& GetDeviceFactory();
