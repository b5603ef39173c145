/*
 * Starts a Python camera as a child process, takes its port from the second word of its output,
 * and counts requests by reading that whole output again.
 */
#include "support/RtspCamera.h"

#include <sstream>
#include <stdexcept>

namespace test
{
namespace
{

// The clip path comes after the caller's own options, which are a copy here.
Arguments CommandLine(Arguments options, const std::string& clipPath)
{
    options.insert(options.end(), {"--save-clip", clipPath});
    return PythonPeer("rtsp_camera.py", options);
}

} // namespace

// ClipPath() already needs m_files, which is declared before m_process and so exists by now.
RtspCamera::RtspCamera(const Arguments& options) : m_process(CommandLine(options, ClipPath()))
{
    const auto hasSpoken = [&] { return m_process.Output().find('\n') != std::string::npos || !m_process.IsRunning(); };
    std::string word;
    if (!WaitUntil(hasSpoken) || !(std::istringstream(m_process.Output()) >> word >> m_port))
        throw std::runtime_error("the simulated camera did not start: " + m_process.Errors());
}

std::string RtspCamera::Url(std::string_view path) const
{
    return "rtsp://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

int RtspCamera::CountRequests(std::string_view start) const
{
    std::istringstream lines(m_process.Output());
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line.starts_with(start);
    return count;
}

} // namespace test
