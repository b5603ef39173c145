// The simulated camera of tests/peers/onvif_camera.py, running for as long as the object lives.
#pragma once

#include "support/Child.h"

namespace test
{

class OnvifCamera
{
public:
    // Returns once the camera listens. `options` are the script's, such as {"--sources", "2"}.
    explicit OnvifCamera(const Arguments& options = {});

    uint16_t Port() const { return m_port; }

    // From now on the operation is answered in this way: "fault", "empty", "stall", "drop" or "normal".
    void Answer(const std::string& operation, const std::string& way);

    // The camera's line for each request so far, in UTF-8; only those that begin with the text.
    std::vector<std::string> Requests(std::string_view start = {}) const;
    std::string LastRequest() const;
    [[nodiscard]] bool WaitForRequests(std::string_view start, size_t count = 1) const;

private:
    std::vector<std::string> Lines() const;

    Child m_process;
    uint16_t m_port = 0;
};

} // namespace test
