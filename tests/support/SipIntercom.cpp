/*
 * Writes a configuration for baresip into a temporary folder, runs the program on it, and waits
 * for its ready message before the constructor returns.
 */
#include "support/SipIntercom.h"

#include <csignal>
#include <stdexcept>

namespace test
{

// Configure runs while m_process is being initialised: it reads m_files and m_port, so both must
// stay declared before that member.
SipIntercom::SipIntercom(int callNumber, bool answers) : m_process(Configure(callNumber, answers))
{
    if (!m_process.WaitForOutput("baresip is ready"))
        throw std::runtime_error("baresip did not start: " + m_process.Output() + m_process.Errors());
}

void SipIntercom::HangUp()
{
    m_process.Signal(SIGTERM);
}

Arguments SipIntercom::Configure(int callNumber, bool answers) const
{
    WriteFile(m_files.Path("accounts"), "<sip:periph_c" + std::to_string(callNumber) +
                                            "@127.0.0.1>;regint=0;answermode=" + (answers ? "auto" : "manual") + "\n");
    // SIP listens on the reserved port m_port.
    WriteFile(m_files.Path("config"), "sip_listen 127.0.0.1:" + std::to_string(m_port) + R"(
net_interface 127.0.0.1
audio_player aubridge,loop
audio_source aubridge,loop
module_path /usr/lib/baresip/modules
module g711.so
module aubridge.so
module_app account.so
module_app menu.so
)");
    return {"baresip", "-4", "-f", m_files.Path()};
}

} // namespace test
