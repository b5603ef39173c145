#include "Periphs/Drivers/AXIS/QVModuleIOAxis.h"

#include "System/Text/Format.h"

namespace
{

// The inferred forms, in one place.
struct TAxisIOForms
{
    std::string_view check = "check=";
    std::string_view inputLine = "input";
    std::string_view action = "action=";
    std::string_view active = ":/";
    std::string_view inactive = ":\\";
};
constexpr TAxisIOForms kForms;

} // namespace

std::vector<std::string> CQVModuleIOAxis::BuildInputPolls(const std::vector<TPort>& inputs) const
{
    std::vector<std::string> paths;
    for (const TPort& input : inputs)
        paths.push_back(GetPaths().GetInputPath() + std::string(kForms.check) + FormatInt32(input.number));
    return paths;
}

std::optional<bool> CQVModuleIOAxis::FindInputState(std::string_view reply, int number) const
{
    const std::string key = std::string(kForms.inputLine) + FormatInt32(number) + "=";
    for (size_t at = reply.find(key); at != std::string_view::npos; at = reply.find(key, at + 1))
    {
        if (at > 0 && reply[at - 1] != '\n')
            continue;
        const std::string_view value = reply.substr(at + key.size(), 1);
        if (value == "0" || value == "1")
            return value == "1";
    }
    return std::nullopt;
}

std::vector<std::string> CQVModuleIOAxis::BuildOutputRequests(const std::vector<TPort>& outputs, const std::vector<bool>& wanted,
                                                              const std::vector<size_t>& changed) const
{
    std::vector<std::string> paths;
    for (const size_t index : changed)
    {
        paths.push_back(GetPaths().GetOutputPath() + std::string(kForms.action) + FormatInt32(outputs[index].number) +
                        std::string(wanted[index] ? kForms.active : kForms.inactive));
    }
    return paths;
}
