/*
 * Keeps a map from id and type to bytes owned elsewhere.
 */
#include "System/Resources.h"

#include <map>

namespace
{

using Catalogue = std::map<std::pair<int, std::string_view>, std::span<const uint8_t>>;

Catalogue& GetCatalogue()
{
    // Built on first use, so that registrations during static initialization find it ready in
    // whatever order they run.
    static Catalogue catalogue;
    return catalogue;
}

} // namespace

std::span<const uint8_t> FindEmbeddedResource(int id, std::string_view type)
{
    const auto found = GetCatalogue().find({id, type});
    return found != GetCatalogue().end() ? found->second : std::span<const uint8_t>();
}

bool RegisterEmbeddedResource(int id, std::string_view type, std::span<const uint8_t> bytes)
{
    // A duplicate key keeps its first bytes and returns false.
    return GetCatalogue().try_emplace({id, type}, bytes).second;
}
