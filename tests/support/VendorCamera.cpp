/*
 * Runs the simulated camera as a child process and talks to it in lines of text. Its output tells
 * the ports, echoes commands and records requests. The constructor waits for "ready" before it
 * reads the ports, and the counts go through the whole output again at each call.
 */
#include "support/VendorCamera.h"

#include "support/Wait.h"

#include <sstream>
#include <stdexcept>

namespace test
{
namespace
{

Arguments CommandLine(const std::map<std::string, std::string>& devices, Arguments options)
{
    for (const auto& [name, row] : devices)
        options.insert(options.end(), {"--device", name + "=" + row});
    return PythonPeer("vendor_camera.py", options);
}

} // namespace

VendorCamera::VendorCamera(const std::map<std::string, std::string>& devices, const Arguments& options)
    : m_process(CommandLine(devices, options))
{
    if (!m_process.WaitForOutput("ready\n"))
        throw std::runtime_error("the simulated vendor camera did not start: " + m_process.Errors());
    std::istringstream lines(m_process.Output());
    for (std::string line; std::getline(lines, line);)
    {
        // "device cam port 8080" gives m_ports["cam"] = 8080, and "device cam raw ctl 9000" gives
        // m_rawPorts["cam ctl"] = 9000.
        std::istringstream words(line);
        std::string device, name, port, rawName;
        uint16_t number = 0;
        if (!(words >> device >> name >> port) || device != "device")
            continue;
        if (port == "port" && words >> number)
            m_ports[name] = number;
        else if (port == "raw" && words >> rawName >> number)
            m_rawPorts[name + " " + rawName] = number;
    }
}

void VendorCamera::Command(const std::string& device, std::string_view command)
{
    const std::string echo = device + " mode " + std::string(command);
    // The same command may have been echoed earlier, so only a higher count tells the new echo.
    const int before = CountLines(echo);
    m_process.Write(device + " " + std::string(command) + "\n");
    // The wait ends with the process too, so the count is compared again to tell an echo from an
    // exit.
    if (!WaitUntil([&] { return CountLines(echo) > before || !m_process.IsRunning(); }) || CountLines(echo) == before)
        throw std::runtime_error("the simulated vendor camera did not take " + std::string(command));
}

int VendorCamera::CountLines(std::string_view whole) const
{
    std::istringstream lines(m_process.Output());
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line == whole;
    return count;
}

int VendorCamera::CountRequests(const std::string& device, std::string_view start) const
{
    std::istringstream lines(m_process.Output());
    int count = 0;
    const std::string prefix = device + " ";
    for (std::string line; std::getline(lines, line);)
        count += line.starts_with(prefix) && std::string_view(line).substr(prefix.size()).starts_with(start);
    return count;
}

} // namespace test
