// The rows through which the factory knows every Bosch driver.
#pragma once

#include "Periphs/DeviceFactory.h"

std::vector<TTypeRow> ListBoschTypes();
std::vector<TModelRule> ListBoschModelRules();
