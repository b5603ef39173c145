// A door intercom played by baresip, on loopback: it answers calls to "periph_c<number>" by itself and echoes their audio, or,
// when it does not answer, rings until the caller cancels.
#pragma once

#include "support/Child.h"

namespace test
{

class SipIntercom
{
public:
    explicit SipIntercom(int callNumber, bool answers = true); // returns once it listens

    uint16_t Port() const { return m_port; }
    void HangUp(); // and ends
    Child& Process() { return m_process; }

private:
    Arguments Configure(int callNumber, bool answers) const;

    TempDir m_files;
    uint16_t m_port = FreePort(2); // the second is its TLS port
    Child m_process;
};

} // namespace test
