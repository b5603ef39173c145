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

// Whether the catalogue of models that an operator picks from shows a row. Template rows, channel classes and aliases of another
// code are hidden: they are made only from a stored code or by their server.
enum class CatalogueEntry
{
    Listed,
    Hidden
};

struct TTypeRow
{
    PeriphType type;
    DeviceMaker make;
    // A model that lends its capabilities, and whether it is a channel reached at its own address, to the generic driver that
    // `make` gives.
    DeviceMaker makeTemplate = {};
    CatalogueEntry catalogue = CatalogueEntry::Listed;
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

// What a driver family's source file gives the factory, from one function that Drivers/DriverTables.cpp calls.
struct TDriverRows
{
    std::vector<TTypeRow> types;
    std::vector<TModelRule> rules = {}; // within a brand, in the order in which they are tried
};

class DeviceFactory
{
public:
    // Of a brand's rules, the first that holds decides.
    DeviceFactory(std::vector<TTypeRow> types, std::vector<TModelRule> rules);
    explicit DeviceFactory(const std::vector<TDriverRows>& families); // their rows one after the other

    std::unique_ptr<CQVPeriphBasic> CreateByType(PeriphType type) const;
    std::unique_ptr<CQVPeriphBasic> CreateByModel(BrandIndex brand, std::string_view model) const;
    std::vector<PeriphType> GetTypeCodes() const;
    std::vector<PeriphType> GetCatalogueTypeCodes() const; // those that an operator may pick

private:
    std::vector<TTypeRow> m_types;
    std::vector<TModelRule> m_rules;
};
