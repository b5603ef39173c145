// HTTP as the objects of a device speak it: with the device's address, login and proxy, and with the series of requests that
// sets a camera up before media flows. Each object owns its own, and uses them from its thread.
#pragma once

#include "Network/Protocols/HTTP/QVHTTPSClient.h"

class CQVPeriphBasic;

enum class HttpMethod
{
    Get,
    Post,
    Put
};

struct TDeviceRequest
{
    HttpMethod method = HttpMethod::Get;
    std::string path = {};
    std::string body = {}; // that of a GET is its query, and follows the path directly
    std::string contentType = {};
};

bool IsSuccessReply(const CQVBuffer& reply); // 200 to 299

// What a device may send in one reply header, and in the body of one reply of its configuration interface.
inline constexpr size_t kLongestReplyHeader = 64 * 1024;
inline constexpr size_t kLongestConfigReply = 1024 * 1024;

// True when the bytes received so far can never become a reply worth waiting for: a header beyond its limit, or a body whose
// announced length cannot be read or passes the limit. A caller gives up at once rather than at its time-out.
bool IsHopelessConfigReply(const CQVBuffer& received);

// A whole reply as a key search reads it: its header, then its body with the chunks of a chunked body decoded, so that no size
// line falls inside a value. None when the body is malformed.
std::optional<std::string> GetDecodedReply(const CQVBuffer& reply);

class DeviceHttpClient : public CQVHTTPSClient
{
public:
    static constexpr uint32_t kConnectTimeoutMs = 5000;

    // Takes TLS, the proxy and, when a password is required, Basic authentication from the device, which must outlive its use.
    void Configure(const CQVPeriphBasic& device);

    [[nodiscard]] bool ConnectToDevice(); // at its HTTP port
    [[nodiscard]] bool ConnectToDevice(uint16_t port);

    static constexpr uint32_t kReplyTimeoutMs = 5000;

    bool SendDeviceRequest(const TDeviceRequest& request);

    // Empties `reply`, then waits up to kReplyTimeoutMs for one whole reply, asleep on the socket. False at the time-out, at the
    // end of the connection and when the caller's thread is asked to stop. A chunked body stays encoded: see GetDecodedReply.
    [[nodiscard]] bool WaitHttpReply(CQVBuffer& reply);
    bool SendHeader(HttpMethod method, std::string_view path, std::string_view contentType, size_t contentLength);

    // To be shown every reply. True for a challenge that the next request will answer, so the same one is worth sending again.
    [[nodiscard]] bool AcceptChallenge(const CQVBuffer& reply);
    void ForgetChallenges() { m_challenges = 0; } // for a request that went through without a reply

private:
    const CQVPeriphBasic* m_device = nullptr;
    int m_challenges = 0; // in a row
};

class ConfigRequestSeries
{
public:
    using Source = std::function<std::optional<TDeviceRequest>(int index)>;
    using Judge = std::function<bool(int index, const CQVBuffer& reply)>;

    enum class Progress
    {
        Waiting,
        Done,
        Failed
    };

    ConfigRequestSeries(DeviceHttpClient& client, Source source, Judge judge)
        : m_client(client), m_source(std::move(source)), m_judge(std::move(judge))
    {
    }

    // Without `readReplies` the requests leave 200 ms apart within one step, and one that cannot connect is passed over.
    void Start(bool readReplies);
    [[nodiscard]] Progress Step();
    const CQVBuffer& GetLastReply() const { return m_reply; } // the one that was turned down, after Failed

private:
    Progress SendAllBlind();
    Progress SendInTurn();

    DeviceHttpClient& m_client;
    const Source m_source;
    const Judge m_judge;
    bool m_readReplies = false;
    bool m_awaitsReply = false;
    int m_index = 0;
    CQVBuffer m_reply;
};
