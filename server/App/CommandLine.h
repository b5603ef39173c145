// The options of tovuserver. Only whole options count, so no folder name can be taken for one; others are ignored.
// Read once, on the main thread.
#pragma once

#include <optional>
#include <span>
#include <string>

enum class StartMode
{
    None,
    Start,
    Restart
};

struct TCommandLine
{
    StartMode startMode = StartMode::None;
    bool uninstall = false;
    bool update = false;
    bool help = false; // "--help" or "-h": the usage is printed, and nothing else is done
    std::optional<std::string> storagePath;
    std::optional<bool> useMonitor;
    std::optional<bool> startWithSession;

    // An argument may hold several options joined by '&'; double quotes protect a value that holds one itself.
    static TCommandLine Parse(std::span<const std::string> arguments);

    bool IsMaintenance() const { return uninstall || update; }

    static const char* GetUsage(); // one option a line, for standard output
};
