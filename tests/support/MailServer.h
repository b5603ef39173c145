// A real mail server for one test: see tests/peers/smtp_server.py for its options and for the parts of a mail.
#pragma once

#include "support/Child.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

namespace test
{

class MailServer
{
public:
    explicit MailServer(Arguments options = {}, uint16_t port = FreePort()) : m_port(port)
    {
        options.insert(options.begin(), {std::to_string(port), m_root.Path()});
        m_server.emplace(PythonPeer("smtp_server.py", options));
        if (!WaitForListener(port))
            throw std::runtime_error(m_server->Errors());
    }

    uint16_t Port() const { return m_port; }

    // Mails are numbered from 1.
    bool HasMail(int number) const { return std::filesystem::exists(m_root.Path(std::to_string(number))); }
    [[nodiscard]] bool WaitForMail(int number) const
    {
        return WaitUntil([&] { return HasMail(number); });
    }
    std::string Read(int number, const std::string& part) const
    {
        return ReadFile(m_root.Path(std::to_string(number) + "/" + part));
    }
    // A server started with --hold answers the mails that it holds, and all after them.
    void Release() const { WriteFile(m_root.Path("release"), ""); }
    std::vector<std::string> ListParts(int number) const
    {
        std::vector<std::string> parts;
        for (const auto& entry : std::filesystem::directory_iterator(m_root.Path(std::to_string(number))))
            parts.push_back(entry.path().filename());
        return parts;
    }

private:
    const uint16_t m_port;
    TempDir m_root;
    std::optional<Child> m_server;
};

} // namespace test
