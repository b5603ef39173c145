// The simulated vendor camera of tests/peers/vendor_camera.py, running for as long as the object lives. Its rows are in
// tests/peers/vendor_rows/.
#pragma once

#include "support/Child.h"

#include <map>

namespace test
{

class VendorCamera
{
public:
    // Returns once every device listens. `devices` maps a device name to the row it plays.
    explicit VendorCamera(const std::map<std::string, std::string>& devices, const Arguments& options = {});

    uint16_t Port(const std::string& device) const { return m_ports.at(device); }
    // Of a protocol of the vendor's own, which the row names.
    uint16_t RawPort(const std::string& device, const std::string& name) const { return m_rawPorts.at(device + " " + name); }

    // Switches a device to a bad reply, or back with "normal", and returns once the camera has taken it in.
    void Command(const std::string& device, std::string_view command);

    // How many requests a device has served whose "METHOD /path" begins with the text.
    int CountRequests(const std::string& device, std::string_view start) const;

    Child& Process() { return m_process; }

private:
    int CountLines(std::string_view whole) const;

    Child m_process;
    std::map<std::string, uint16_t> m_ports;
    std::map<std::string, uint16_t> m_rawPorts;
};

} // namespace test
