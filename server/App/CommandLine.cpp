/*
 * Flattens the arguments into one list of options, then looks up each known option by comparing
 * whole strings. The order of the options therefore does not matter, except that the first of
 * several paths is the one taken.
 */
#include "App/CommandLine.h"

#include <algorithm>
#include <vector>

namespace
{

// Each argument opens a new option and starts unquoted, so a quote left open ends with its
// argument. The quotes themselves are dropped: path="/a&b"&monitor=0 gives path=/a&b and
// monitor=0.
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
    // Without either form the answer is empty, which lets the caller tell "not given" from "off".
    // When both are given, "=0" wins, wherever it stands.
    const auto getSwitch = [&](const std::string& key) {
        return has(key + "=0") ? false : has(key + "=1") ? true : std::optional<bool>();
    };

    TCommandLine line{.uninstall = has("-uninstall"),
                      .update = has("-update"),
                      .help = has("--help") || has("-h"),
                      .useMonitor = getSwitch("monitor"),
                      .startWithSession = getSwitch("winstartup")};
    // When both words are given, start wins over restart.
    if (has("start") || has("-start"))
        line.startMode = StartMode::Start;
    else if (has("restart") || has("-restart"))
        line.startMode = StartMode::Restart;

    constexpr std::string_view kPathKey = "path=";
    // A bare "path=" gives a path that is present but empty, which is not the same as no path.
    const auto path = std::ranges::find_if(options, [&](const std::string& option) { return option.starts_with(kPathKey); });
    if (path != options.end())
        line.storagePath = path->substr(kPathKey.size());
    return line;
}

const char* TCommandLine::GetUsage()
{
    return R"(usage: tovuserver [start | restart] [path=DIR] [monitor=0|1] [winstartup=0|1] [-update | -uninstall | --help]
  start, restart          start recording and serving at once; without a display one of them is required
  path=DIR                set the storage folder, and create it
  monitor=0, monitor=1    whether to register with the watchdog (on by default)
  winstartup=0, =1        whether to start with the desktop session (on by default)
  -update                 load the configuration, apply the options above, save it and exit
  -uninstall              delete the data directory and the autostart entry; recordings stay
  -h, --help              print this and exit
Several options may be joined by '&' in one argument. The values are saved with the configuration.
)";
}
