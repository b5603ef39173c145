// What the tests of the vendor drivers share: a French number locale, size labels, and a device list to save and load.
#pragma once

#include "Periphs/Capabilities/Resolutions.h"
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/QVListPeriphBasic.h"
#include "Periphs/QVPeriphBasic.h"
#include "support/Child.h"
#include "support/Places.h"
#include "support/TcpPeer.h"

#include <gmock/gmock.h>

#include <clocale>
#include <functional>
#include <mutex>
#include <span>
#include <thread>

namespace test
{

// Numbers written with a comma, for as long as it lives.
class FrenchNumbers
{
public:
    FrenchNumbers()
    {
        EXPECT_EQ(RunProgram({"localedef", "-i", "fr_FR", "-f", "ISO-8859-1", m_locales.Path("fr_FR")}).exitCode, 0);
        setenv("LOCPATH", m_locales.Path().c_str(), 1);
        m_active = std::setlocale(LC_NUMERIC, "fr_FR") != nullptr;
    }
    ~FrenchNumbers()
    {
        std::setlocale(LC_NUMERIC, "C");
        unsetenv("LOCPATH");
    }
    bool IsActive() const { return m_active; }

private:
    TempDir m_locales;
    bool m_active = false;
};

inline std::vector<std::string> ListSizes(const CQVPeriphBasic& device, int stream, std::string_view codec)
{
    std::vector<std::string> labels;
    for (const ResolutionId id : FindVideoCodecCaps(device.GetDescriptor().video, stream, codec).resolutions.GetValues())
        labels.push_back(GetResolution(id).label);
    return labels;
}

// A camera's HTTP interface on loopback: each request gets the reply that the handler makes of its target ("/path?query")
// and its whole header, on a connection of its own; an empty reply closes the connection unanswered. It keeps what it heard.
class HttpCamera
{
public:
    using Handler = std::function<std::string(const std::string& target, const std::string& header)>;

    static std::string Reply(std::string_view body, std::string_view status = "200 OK")
    {
        return "HTTP/1.1 " + std::string(status) + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
               std::string(body);
    }

    explicit HttpCamera(Handler handler) : m_handler(std::move(handler)), m_thread([this] { Serve(); }) {}
    ~HttpCamera()
    {
        m_stopping = true;
        TcpPeer::ConnectTo(Port());
        m_thread.join();
    }

    uint16_t Port() const { return m_listener.Port(); }

    std::vector<std::string> Heard() const
    {
        const std::lock_guard lock(m_mutex);
        return m_heard;
    }

    // The targets heard so far that begin with `start`.
    std::vector<std::string> Heard(std::string_view start) const
    {
        std::vector<std::string> found;
        for (const std::string& target : Heard())
        {
            if (target.starts_with(start))
                found.push_back(target);
        }
        return found;
    }

    [[nodiscard]] bool WaitToHear(std::string_view start, size_t count = 1) const
    {
        return WaitUntil([&] { return Heard(start).size() >= count; });
    }

private:
    void Serve()
    {
        while (!m_stopping)
        {
            const TcpPeer peer = m_listener.Accept();
            const std::string request = peer.ReceiveHeader();
            const size_t start = request.find(' ');
            if (m_stopping || start == std::string::npos)
                continue;
            const std::string target = request.substr(start + 1, request.find(' ', start + 1) - start - 1);
            {
                const std::lock_guard lock(m_mutex);
                m_heard.push_back(target);
            }
            if (const std::string reply = m_handler(target, request); !reply.empty())
                peer.Send(reply);
        }
    }

    const Handler m_handler;
    TcpListener m_listener;
    std::atomic<bool> m_stopping{false};
    mutable std::mutex m_mutex;
    std::vector<std::string> m_heard;
    std::thread m_thread;
};

inline std::unique_ptr<CQVPeriphBasic> Create(PeriphType type)
{
    return GetDeviceFactory().CreateByType(type);
}

// What a stored code must give: the class, the code that it answers and its model name.
struct TFactoryRow
{
    PeriphType code;
    std::string_view className;
    PeriphType answers;
    std::string_view name;
};

// Each row, and no code of the brand that the rows leave out.
inline void ExpectFactoryRows(std::span<const TFactoryRow> rows, BrandIndex brand)
{
    for (const TFactoryRow& row : rows)
    {
        const auto device = Create(row.code);
        ASSERT_NE(device, nullptr) << std::hex << row.code;
        EXPECT_EQ(device->GetClassName(), row.className) << std::hex << row.code;
        EXPECT_EQ(device->GetTypeCode(), row.answers) << std::hex << row.code;
        EXPECT_EQ(device->GetTypeName(), row.name) << std::hex << row.code;
    }
    for (const PeriphType code : GetDeviceFactory().GetTypeCodes())
    {
        if (GetBrandIndexOfType(code) == brand)
        {
            EXPECT_TRUE(std::ranges::count(rows, code, &TFactoryRow::code)) << std::hex << code;
        }
    }
}

} // namespace test
