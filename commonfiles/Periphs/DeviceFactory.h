// Turns a stored type code, or the brand and model that a device announces, into a driver. It only walks the two tables that it
// is given (the server's are in Drivers/DriverTables.cpp), so any thread may use it.
#pragma once

#include "Periphs/Capabilities/ValueTables.h"

#include <functional>
#include <memory>
#include <vector>

class CQVPeriphBasic;

using DeviceMaker = std::function<std::unique_ptr<CQVPeriphBasic>()>;

template <class Driver>
std::unique_ptr<CQVPeriphBasic> MakeDevice()
{
    return std::make_unique<Driver>();
}

struct TTypeRow
{
    PeriphType type;
    DeviceMaker make;
    DeviceMaker makeTemplate = {}; // a model that lends its capabilities to the generic driver that `make` gives
};

using ModelTest = std::function<bool(std::string_view model)>;

// The tests compare bytes, and hold when one of the texts does.
ModelTest ModelEquals(std::vector<std::string_view> texts);
ModelTest ModelBeginsWith(std::vector<std::string_view> texts);
ModelTest ModelContains(std::vector<std::string_view> texts);
ModelTest ModelHasCharacter(size_t position, char character, std::string_view prefix = {});
ModelTest AnyModel();

struct TModelRule
{
    BrandIndex brand;
    ModelTest matches;
    DeviceMaker make;
    const char* namePrefix = nullptr; // when there is one, it and the announced text become the model name
};

class DeviceFactory
{
public:
    // Of a brand's rules, the first that holds decides.
    DeviceFactory(std::vector<TTypeRow> types, std::vector<TModelRule> rules);

    std::unique_ptr<CQVPeriphBasic> CreateByType(PeriphType type) const;
    std::unique_ptr<CQVPeriphBasic> CreateByModel(BrandIndex brand, std::string_view model) const;
    std::vector<PeriphType> GetTypeCodes() const;

private:
    std::vector<TTypeRow> m_types;
    std::vector<TModelRule> m_rules;
};
