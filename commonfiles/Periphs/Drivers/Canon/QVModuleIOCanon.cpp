#include "Periphs/Drivers/Canon/QVModuleIOCanon.h"

#include "System/Text/Format.h"

std::optional<TDeviceRequest> CQVModuleIOCanon::GetSetupRequest() const
{
    return TDeviceRequest{.path = "/admin/-set-?", .body = "pt=4&sp00=1&em=2"};
}

std::vector<std::string> CQVModuleIOCanon::BuildInputPolls(const std::vector<TPort>& inputs) const
{
    if (inputs.empty())
        return {};
    return {GetPaths().GetExternalIOPath()};
}

std::optional<bool> CQVModuleIOCanon::FindInputState(std::string_view reply, int number) const
{
    const std::string key = "i" + FormatInt32(number) + "=";
    for (size_t at = reply.find(key); at != std::string_view::npos; at = reply.find(key, at + 1))
    {
        if (at > 0 && std::isalnum(static_cast<unsigned char>(reply[at - 1])))
            continue;
        const std::string_view value = reply.substr(at + key.size(), 1);
        if (value == "0" || value == "1")
            return value == "1";
    }
    return std::nullopt;
}

// One request sets them all.
std::vector<std::string> CQVModuleIOCanon::BuildOutputRequests(const std::vector<TPort>& /*outputs*/,
                                                               const std::vector<bool>& wanted,
                                                               const std::vector<size_t>& /*changed*/) const
{
    std::string states;
    for (const bool active : wanted)
        states += active ? '1' : '0';
    std::string path = GetPaths().GetExternalIOPath();
    return {path.append("o=").append(states)};
}
