// The ONVIF client of one device: SOAP 1.2 over HTTP or HTTPS, signed with a WS-Security digest, and the WS-Discovery probe.
//
// SendX opens a fresh connection, which abandons the exchange before it, and posts the request. ReadX never waits for the reply,
// and writes its results only when it answers Success. An owner that can sleep uses Await:
//
//     client.OpenSession(capabilities) && client.SendGetProfiles() && client.Await([&] { return client.ReadGetProfiles(list); })
//
// Media and PTZ requests need the service paths that GetCapabilities gives. One thread uses it at a time, and it has no lock.
#pragma once

#include "Network/LinkFault.h"
#include "Network/Protocols/HTTP/QVHTTPSClient.h"
#include "Network/Protocols/ONVIF/OnvifRecords.h"
#include "Network/QVSocketUDP.h"
#include "System/QVTime.h"

class CQVXMLNode;

enum class OnvifReply
{
    Pending,
    Success,
    Failure // a fault, a refusal, an answer to something else, or a connection that ended without one
};

class CQVOnvifClient : public CQVObject
{
public:
    static constexpr uint32_t kTimeoutMs = 5000;

    std::string_view GetClassName() const override { return "CQVOnvifClient"; }

    // These count from the next request on.
    void SetAddress(std::string_view host, uint16_t port);
    void SetAuthentication(bool on, std::string_view user, std::string_view password);
    void SetSecure(bool secure) { m_connection.SetSecure(secure); }

    void Disconnect() { m_connection.Disconnect(); }
    const WakeSource& GetWakeSource() const { return m_connection.GetWakeSource(); }
    void TransferFlowStat(CQVFlowStat& total) { m_connection.TransferFlowStat(total); }
    std::string BuildSecurityHeader() const; // with a nonce of its own; empty when security is off

    OnvifReply ReadResponse(); // for the requests that have no reader of their own

    // Why the last exchange gave nothing, for the operator: LinkFault::Unauthorized for a login that the device refused (a 401,
    // or a SOAP fault NotAuthorized), Refusal with the code of any other fault or with the status, or what ended the connection.
    // None after a success, and while a reply is awaited.
    const TLinkFault& GetFault() const { return m_fault; }
    std::string DescribeFault() const; // for the logs: the detail, or a word for the fault when it has none

    // These sleep until the reply is in. False on a failure, at the time-out and on a stop of the caller.
    [[nodiscard]] bool Await(const std::function<OnvifReply()>& read, uint32_t timeoutMs = kTimeoutMs);
    [[nodiscard]] bool AwaitResponse(uint32_t timeoutMs = kTimeoutMs);
    [[nodiscard]] bool SynchroniseClock(uint32_t timeoutMs = kTimeoutMs);
    [[nodiscard]] bool OpenSession(TOnvifCapabilities& capabilities, uint32_t timeoutMs = kTimeoutMs); // clock, capabilities

    // Discovery, on the adapter that has this address, or on the default one when it is empty.
    bool SendProbe(std::string_view localAddress);
    std::optional<TOnvifProbeMatch> ReadProbeMatches(); // one datagram a call
    bool WaitForProbeMatch(uint32_t timeoutMs) const { return m_discovery.WaitForDatagram(timeoutMs); }

    // The device service. The clock is asked for unsigned, as a signature needs it; if that is refused, the reader asks again.
    bool SendGetSystemDateAndTime();
    OnvifReply ReadGetSystemDateAndTime(CQVTime* utc = nullptr, CQVTime* local = nullptr);
    bool SendGetCapabilities();
    OnvifReply ReadGetCapabilities(TOnvifCapabilities& capabilities);
    bool SendGetNetworkInterfaces();
    OnvifReply ReadGetNetworkInterfaces(std::vector<TOnvifNetworkInterface>& interfaces, size_t capacity = SIZE_MAX);
    bool SendSetNetworkInterfaces(const TOnvifNetworkInterface& settings);
    OnvifReply ReadSetNetworkInterfaces(bool& rebootNeeded); // left alone when the device does not say
    bool SendSystemReboot();
    bool SendGetUsers();
    OnvifReply ReadGetUsers(std::vector<TOnvifUser>& users, size_t capacity = SIZE_MAX);
    bool SendSetUser(const TOnvifUser& user);
    bool SendGetRelayOutputs();
    OnvifReply ReadGetRelayOutputs(std::vector<TOnvifRelayOutput>& relays, size_t capacity = SIZE_MAX);
    bool SendSetRelayOutputState(std::string_view relayToken, bool active);

    // The media service.
    bool SendGetVideoSources();
    OnvifReply ReadGetVideoSources(std::vector<TOnvifVideoSource>& sources, size_t capacity = SIZE_MAX);
    bool SendGetProfiles();
    OnvifReply ReadGetProfiles(std::vector<TOnvifProfile>& profiles, size_t capacity = SIZE_MAX);
    bool SendGetStreamUri(const TOnvifProfile& profile, OnvifTransport transport);
    OnvifReply ReadGetStreamUri(std::string& uri);
    bool SendGetVideoEncoderConfigurations();
    OnvifReply ReadGetVideoEncoderConfigurations(std::vector<TOnvifVideoEncoderConfiguration>& configurations,
                                                 size_t capacity = SIZE_MAX);
    bool SendSetVideoEncoderConfiguration(const TOnvifVideoEncoderConfiguration& configuration); // it outlasts a restart
    bool SendGetVideoEncoderConfigurationOptions(const TOnvifProfile* profile,
                                                 const TOnvifVideoEncoderConfiguration* configuration);
    OnvifReply ReadGetVideoEncoderConfigurationOptions(std::vector<TOnvifVideoEncoderOptions>& options,
                                                       size_t capacity = SIZE_MAX);

    // The PTZ service. Values are neither scaled nor clamped.
    bool SendAbsoluteMove(const TOnvifProfile& profile, TOnvifVector position);
    bool SendRelativeMove(const TOnvifProfile& profile, TOnvifVector translation);
    bool SendContinuousMove(const TOnvifProfile& profile, TOnvifVector velocity);
    bool SendStop(const TOnvifProfile& profile);
    bool SendGetStatus(const TOnvifProfile& profile);
    OnvifReply ReadGetStatus(TOnvifVector& position); // an axis that the device leaves out keeps its value
    // A preset's token is kept with the presets in the configuration, so it is a text of the server's code page, unlike the
    // other tokens, which go back to the device as it wrote them: it is converted on the way in and out.
    bool SendGotoPreset(const TOnvifProfile& profile, std::string_view presetToken, float speed);
    bool SendSetPreset(const TOnvifProfile& profile, std::string_view name, std::string_view presetToken); // no token: a new one
    OnvifReply ReadSetPreset(std::string& presetToken);
    bool SendRemovePreset(const TOnvifProfile& profile, std::string_view presetToken);

private:
    struct TRequest
    {
        std::string_view path;
        std::string_view service;
        std::string_view operation;
        std::string_view content = {};
        std::string_view actionService = {}; // when the action names another service than the body
        std::string_view bodyAttributes = {};
        bool sign = true;
    };

    // It is given the operation's response element, and answers whether that holds what it must.
    using Extractor = std::function<bool(const CQVXMLNode& response)>;

    bool Post(const TRequest& request);
    bool PostToDevice(std::string_view operation, std::string_view content = {});
    bool PostToMedia(std::string_view operation, std::string_view content = {});
    bool PostToPTZ(std::string_view operation, const TOnvifProfile& profile, std::string_view content = {});
    bool PostClockRequest(bool sign);
    OnvifReply ReadReply(const Extractor& extract);
    TLinkFault NameFailure(const CQVXMLNode& document) const;

    std::string m_host;
    uint16_t m_port = CQVHTTPClient::kHttpPort;
    bool m_securityOn = false;
    std::string m_user;
    std::string m_password;
    std::string m_devicePath = "/onvif/device_service";
    std::string m_mediaPath;
    std::string m_ptzPath;
    uint64_t m_clockOffset = 0; // our clock less the device's, as a FILETIME difference that wraps when it is negative

    CQVSocketUDP m_discovery;
    CQVHTTPSClient m_connection;
    CQVBuffer m_reply;
    std::string m_responseName; // of the exchange in flight
    bool m_requestSigned = false;
    TLinkFault m_fault;
};
