#include "App/CommandLine.h"

#include <algorithm>
#include <vector>

namespace
{

std::vector<std::string> SplitOptions(std::span<const std::string> arguments)
{
    std::vector<std::string> options;
    for (const std::string& argument : arguments)
    {
        options.emplace_back();
        bool quoted = false;
        for (const char c : argument)
        {
            if (c == '"')
                quoted = !quoted;
            else if (c == '&' && !quoted)
                options.emplace_back();
            else
                options.back() += c;
        }
    }
    return options;
}

} // namespace

TCommandLine TCommandLine::Parse(std::span<const std::string> arguments)
{
    const std::vector<std::string> options = SplitOptions(arguments);
    const auto has = [&](const std::string& option) { return std::ranges::find(options, option) != options.end(); };
    const auto getSwitch = [&](const std::string& key) {
        return has(key + "=0") ? false : has(key + "=1") ? true : std::optional<bool>();
    };

    TCommandLine line{.uninstall = has("-uninstall"),
                      .update = has("-update"),
                      .useMonitor = getSwitch("monitor"),
                      .startWithSession = getSwitch("winstartup")};
    if (has("start") || has("-start"))
        line.startMode = StartMode::Start;
    else if (has("restart") || has("-restart"))
        line.startMode = StartMode::Restart;

    constexpr std::string_view kPathKey = "path=";
    const auto path = std::ranges::find_if(options, [&](const std::string& option) { return option.starts_with(kPathKey); });
    if (path != options.end())
        line.storagePath = path->substr(kPathKey.size());
    return line;
}
