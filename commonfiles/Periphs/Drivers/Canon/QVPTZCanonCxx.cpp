#include "Periphs/Drivers/Canon/QVPTZCanonCxx.h"

#include "Periphs/QVPeriphBasic.h"
#include "System/Log.h"

namespace
{

constexpr uint32_t kSessionTimeoutMs = 5000;
constexpr uint32_t kControlTimeoutMs = 2000;
constexpr uint32_t kRetryPauseMs = 1000;
constexpr std::string_view kIdKey = "connection_id=";

} // namespace

std::string CQVPTZCanonCxx::GetConnectionId() const
{
    const std::lock_guard lock(m_mutex);
    return m_connectionId;
}

void CQVPTZCanonCxx::SetConnectionId(std::string id)
{
    const std::lock_guard lock(m_mutex);
    m_connectionId = std::move(id);
}

std::string CQVPTZCanonCxx::ParseConnectionId(std::string_view reply)
{
    const size_t at = reply.find(kIdKey);
    if (at == std::string_view::npos)
        return {};
    const std::string_view rest = reply.substr(at + kIdKey.size());
    return std::string(rest.substr(0, std::min(rest.find_first_of("\r\n &"), kMaxIdLength)));
}

std::string CQVPTZCanonCxx::PrepareRequest(std::string request) const
{
    const size_t at = request.find(kIdKey);
    if (at == std::string::npos)
        return request;
    const size_t start = at + kIdKey.size();
    const size_t end = std::min(request.find('&', start), request.size());
    return request.replace(start, end - start, GetConnectionId());
}

bool CQVPTZCanonCxx::Connect()
{
    SetConnectionId({});
    m_retryPause = {};
    return CQVPTZHTTP::Connect();
}

bool CQVPTZCanonCxx::DriveCamera()
{
    if (GetConnectionId().empty())
    {
        if (!m_retryPause.IsExpired())
            return false;
        if (!OpenSession())
        {
            m_retryPause.Start(kRetryPauseMs);
            return false;
        }
    }
    return CQVPTZHTTP::DriveCamera();
}

bool CQVPTZCanonCxx::OpenSession()
{
    const CQVPeriphBasic& device = *GetPeriph();
    DeviceHttpClient client;
    client.Configure(device);
    CQVBuffer reply;
    const auto exchange = [&](const std::string& path, uint32_t timeoutMs) {
        do
        {
            client.Disconnect();
            reply.Clear();
            if (!client.ConnectToDevice() || !client.SendGet(path) || !client.WaitResponse(reply, timeoutMs))
                return false;
        } while (client.AcceptChallenge(reply));
        return true;
    };
    const std::string open = "/-wvhttp-01-/OpenCameraServer?priority=5";
    std::string id = exchange(open, kSessionTimeoutMs) ? ParseConnectionId(CQVHTTPClient::GetBody(reply)) : std::string();
    if (id.empty())
    {
        client.Disconnect();
        if (!IsStopRequested())
            QV_WARNING("ptz", "%s opens no camera-server session for %s", device.GetLabel().c_str(), open.c_str());
        return false;
    }
    (void)exchange("/-wvhttp-01-/GetCameraControl?connection_id=" + id, kControlTimeoutMs);
    client.Disconnect();
    SetConnectionId(std::move(id));
    return true;
}
