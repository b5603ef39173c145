/*
 * Starts a Python camera as a child process and talks to it through its input and output. Orders
 * go in as lines of text. The port, the receipts and the requests are all parsed afresh from the
 * output collected so far, so the queries keep no state of their own.
 */
#include "support/OnvifCamera.h"

#include <sstream>
#include <stdexcept>

namespace test
{

OnvifCamera::OnvifCamera(const Arguments& options) : m_process(PythonPeer("onvif_camera.py", options))
{
    std::string word;
    if (!WaitUntil([&] { return !Lines().empty() || !m_process.IsRunning(); }) ||
        !(std::istringstream(m_process.Output()) >> word >> m_port))
        throw std::runtime_error("the simulated camera did not start: " + m_process.Errors());
}

void OnvifCamera::Answer(const std::string& operation, const std::string& way)
{
    const std::string order = operation + " " + way;
    const auto countReceipts = [&] { return std::ranges::count(Lines(), "ok " + order); };
    // Counted before the order is written: the same order given a second time already has a
    // receipt in the output, and only a rise, say from 1 to 2, confirms the new one.
    const auto before = countReceipts();
    m_process.Write(order + "\n");
    if (!WaitUntil([&] { return countReceipts() > before; }))
        throw std::runtime_error("the simulated camera does not listen: " + m_process.Errors());
}

// Whole ones only.
std::vector<std::string> OnvifCamera::Lines() const
{
    std::istringstream output(m_process.Output());
    std::vector<std::string> lines;
    // getline meets the end of the stream only on a piece without its line break, so a line that
    // is still being written waits for a later call.
    for (std::string line; std::getline(output, line) && !output.eof();)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> OnvifCamera::Requests(std::string_view start) const
{
    std::vector<std::string> lines = Lines();
    std::erase_if(lines, [start](const std::string& line) {
        return line.starts_with("port ") || line.starts_with("ok ") || !line.starts_with(start);
    });
    return lines;
}

std::string OnvifCamera::LastRequest() const
{
    const std::vector<std::string> requests = Requests();
    return requests.empty() ? "" : requests.back();
}

bool OnvifCamera::WaitForRequests(std::string_view start, size_t count) const
{
    return WaitUntil([&] { return Requests(start).size() >= count; });
}

} // namespace test
