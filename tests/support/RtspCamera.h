// The simulated camera of tests/peers/rtsp_camera.py, running for as long as the object lives.
#pragma once

#include "support/Child.h"

namespace test
{

class RtspCamera
{
public:
    // Returns once the camera listens. `options` are the script's, such as {"--video", "jpeg", "--audio", "pcmu"}.
    explicit RtspCamera(const Arguments& options = {});

    uint16_t Port() const { return m_port; }
    std::string Url(std::string_view path = "/live") const;
    std::string ClipPath() const { return m_files.Path("clip"); } // the frames of one loop, as an elementary stream

    // How many requests the camera has served whose "METHOD /path" line begins with the text.
    int CountRequests(std::string_view start) const;

    Child& Process() { return m_process; }
    const Child& Process() const { return m_process; }

private:
    TempDir m_files;
    Child m_process;
    uint16_t m_port = 0;
};

} // namespace test
