#include "Periphs/DeviceFactory.h"

#include "Periphs/QVPeriphBasic.h"
#include "System/Text/Text.h"

namespace
{

ModelTest AnyOf(std::vector<std::string_view> texts, bool (*holds)(std::string_view model, std::string_view text))
{
    return [texts = std::move(texts), holds](std::string_view model) {
        return std::ranges::any_of(texts, [&](std::string_view text) { return holds(model, text); });
    };
}

} // namespace

ModelTest ModelEquals(std::vector<std::string_view> texts)
{
    return AnyOf(std::move(texts), [](std::string_view model, std::string_view text) { return model == text; });
}

ModelTest ModelBeginsWith(std::vector<std::string_view> texts)
{
    return AnyOf(std::move(texts), [](std::string_view model, std::string_view text) { return model.starts_with(text); });
}

ModelTest ModelContains(std::vector<std::string_view> texts)
{
    return AnyOf(std::move(texts), Contains);
}

ModelTest ModelHasCharacter(size_t position, char character, std::string_view prefix)
{
    return [=](std::string_view model) {
        return model.starts_with(prefix) && position < model.size() && model[position] == character;
    };
}

ModelTest AnyModel()
{
    return [](std::string_view) { return true; };
}

DeviceFactory::DeviceFactory(std::vector<TTypeRow> types, std::vector<TModelRule> rules)
    : m_types(std::move(types)), m_rules(std::move(rules))
{
}

DeviceFactory::DeviceFactory(const std::vector<TDriverRows>& families)
{
    for (const TDriverRows& family : families)
    {
        m_types.insert(m_types.end(), family.types.begin(), family.types.end());
        m_rules.insert(m_rules.end(), family.rules.begin(), family.rules.end());
    }
}

std::unique_ptr<CQVPeriphBasic> DeviceFactory::CreateByType(PeriphType type) const
{
    const auto row = std::ranges::find(m_types, type, &TTypeRow::type);
    if (row == m_types.end())
        return nullptr;
    auto device = row->make();
    if (row->makeTemplate)
    {
        const auto model = row->makeTemplate();
        device->GetDescriptor().CopyCapabilities(model->GetDescriptor());
        device->CopyChannelFlags(*model);
        device->SetConfigured(true);
    }
    device->ChooseDefaultSettings();
    return device;
}

std::unique_ptr<CQVPeriphBasic> DeviceFactory::CreateByModel(BrandIndex brand, std::string_view model) const
{
    const auto rule =
        std::ranges::find_if(m_rules, [&](const TModelRule& each) { return each.brand == brand && each.matches(model); });
    if (rule == m_rules.end())
        return nullptr;
    auto device = rule->make();
    if (rule->namePrefix)
        device->GetDescriptor().identity.name = rule->namePrefix + std::string(model);
    device->ChooseDefaultSettings();
    return device;
}

std::vector<PeriphType> DeviceFactory::GetTypeCodes() const
{
    std::vector<PeriphType> codes;
    std::ranges::transform(m_types, std::back_inserter(codes), &TTypeRow::type);
    return codes;
}

std::vector<PeriphType> DeviceFactory::GetCatalogueTypeCodes() const
{
    std::vector<PeriphType> codes;
    for (const TTypeRow& row : m_types)
        if (row.catalogue == CatalogueEntry::Listed)
            codes.push_back(row.type);
    return codes;
}
