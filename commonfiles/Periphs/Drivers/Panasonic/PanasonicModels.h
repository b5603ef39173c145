// The rows through which the factory knows every Panasonic driver; most models are a row on their generation.
#pragma once

#include "Periphs/DeviceFactory.h"

std::vector<TTypeRow> ListPanasonicTypes();
std::vector<TModelRule> ListPanasonicModelRules();
