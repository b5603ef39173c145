// One systemd service, handled through systemctl; systemd itself looks after the services that depend on it.
// An object belongs to one thread, which each call blocks for a bounded time.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace Monitor
{

class CQVService
{
public:
    static constexpr int kDefaultTimeoutMs = 30'000;

    explicit CQVService(const std::string& name) : m_unit(name + ".service") {}

    std::string GetUnitPath() const;
    bool IsInstalled() const;                              // whether Install's unit file is there
    [[nodiscard]] bool Install(std::string_view unitText); // and has it started at every boot
    [[nodiscard]] bool Remove();
    void Discard(); // undoes as much as it can of an installation that failed: stops, disables and deletes it
    // Puts back the unit that an installation that failed replaced, as it was, and has systemd read it again.
    void Restore(std::string_view unitText);
    std::optional<std::string> ReadUnit() const; // nothing when there is none, or it cannot be read

    // With a time-out of 0 they do not wait for the service.
    [[nodiscard]] bool Start(int timeoutMs = kDefaultTimeoutMs) { return ChangeState("start", timeoutMs); }
    [[nodiscard]] bool Stop(int timeoutMs = kDefaultTimeoutMs) { return ChangeState("stop", timeoutMs); }

    const std::string& GetError() const { return m_error; } // one line on the last failure

private:
    bool ChangeState(const char* verb, int timeoutMs);
    bool Control(const std::vector<std::string>& arguments, int timeoutMs = kDefaultTimeoutMs);
    bool Fail(const std::string& what, std::string_view why);

    std::string m_unit;
    std::string m_error;
};

} // namespace Monitor
