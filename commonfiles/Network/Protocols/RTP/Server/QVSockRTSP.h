// One client of the RTSP server, which owns it. For a direct client this object is the connection; for a tunnel it owns the GET
// connection, which carries all that the server sends, and the POST connection, which carries the requests in Base64.
//
// The thread "CQVSockRTSP" answers one request and sends one frame of each track in a step, and alone touches the requests and
// the streams. The halves of a tunnel are attached and looked at under the server's lock, and do not change once that thread
// runs.
#pragma once

#include "Network/Protocols/RTP/RtspInput.h"
#include "Network/Protocols/RTP/Server/QVRTPStream.h"

inline constexpr std::string_view kRtspServerLog = "rtsp.server";

class CQVSockRTSP : public CQVSocket
{
public:
    enum class Half
    {
        Get,
        Post
    };

    // The last byte counts go to `serverFlow` as it closes, and `serverThread` is woken when it has ended.
    CQVSockRTSP(std::shared_ptr<CQVRTSPWrapper> source, CQVFlowStat& serverFlow, CQVThread& serverThread);

    void Close() override;

    // Takes the connection, unless it has that half already. The halves may come in either order.
    void AttachTunnel(Half half, std::unique_ptr<CQVSocket>& connection);
    void TransferTunnelFlowStat();
    bool HasTunnelEnded() const;
    TInfos GetTunnelInfos() const { return (m_get ? m_get : m_post)->GetInfos(); }
    // The tunnel as one connection to the caps of its server: its peer's address group, whether it has logged in, and the last
    // byte of either half. Under the server's lock, as the halves are attached.
    CQVAdmission::TSeat GetTunnelSeat() const;
    void EndTunnel() { End(); }

protected:
    void OnAttached() override;

private:
    enum class Status
    {
        Ok = 200,
        BadRequest = 400,
        Unauthorized = 401,
        NotFound = 404,
        NotAcceptable = 406,
        SessionNotFound = 454,
        UnsupportedTransport = 461
    };

    struct Request
    {
        static std::optional<Request> Parse(std::string_view text);
        std::string_view GetHeader(std::string_view name) const; // empty when absent

        std::string_view text;
        std::string_view method;
        std::string_view url;
    };

    CQVSocket& GetReading() { return m_post ? *m_post : *this; }
    CQVSocket& GetWriting() { return m_get ? *m_get : *this; }
    static std::string BuildDateLine();

    void StartThread();
    bool SessionStep();
    void End();

    // Requests.
    bool ServeRequest();
    bool FillInput();
    bool DecodeTunnelInput();
    void Dispatch(const Request& request);
    bool CheckAuthorization(const Request& request);
    std::optional<bool> Authenticate(const Request& request); // nothing when no password was tried
    static bool IsRequestUri(std::string_view uri, std::string_view url);
    void SendResponse(Status status, std::string_view headers = {}, std::string_view body = {});
    void Refuse(Status status); // answers, then ends the session

    // Media.
    void HandleDescribe(const Request& request);
    void HandleSetup(const Request& request);
    void HandlePlay(const Request& request);
    void HandlePause(const Request& request);
    void HandleTeardown(const Request& request);
    void HandleGetParameter(const Request& request);
    bool OpenStreams(std::string_view url);
    std::string BuildSdp(std::string_view url) const;
    std::string SetUpTransport(CQVRTPStream& stream, size_t index, std::string_view transport);
    bool IsThisSession(std::string_view header) const;
    std::optional<std::string> FindSessionLine(const Request& request); // refuses the request when there is none
    void NameWakeSources();
    bool BeginTracks();
    bool SendFrames();

    const std::shared_ptr<CQVRTSPWrapper> m_source;
    CQVFlowStat& m_serverFlow;
    CQVThread& m_serverThread;

    std::unique_ptr<CQVSocket> m_get;
    std::unique_ptr<CQVSocket> m_post;
    CQVTimeout m_pairingTimeout;
    std::string m_peerAddress;
    std::string m_tunnelGroup;

    std::string m_undecoded; // Base64 that does not make a whole group yet
    RtspInput m_input;
    std::string m_sequence;
    std::string m_nonce;
    std::string m_user;
    std::string m_attemptedUser;     // of the request being checked
    std::string m_attemptedPassword; // the same, once it is proven
    std::string m_password;

    std::vector<std::unique_ptr<CQVRTPStream>> m_streams; // track 1 first
    std::optional<uint32_t> m_sessionId;                  // from the first SETUP of these streams on
    std::string m_streamsUrl;
    std::string m_streamsUser;
    bool m_pollsSource = false;
    bool m_begun = false; // the tracks have begun to send, since the last PLAY
    RtpPacer m_pacer;     // of all the tracks
    CQVTimeout m_beginWait;

    CQVThread m_thread{"CQVSockRTSP", [this] { return SessionStep(); }};
};
