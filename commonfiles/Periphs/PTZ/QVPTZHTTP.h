// The PTZ drivers of the cameras that take their orders as HTTP GET requests, whose texts the device builds. Requests wait in a
// short queue, so a slow camera follows the latest ones. QVPTZBasic.h has the owner and the locks.
// Requests come from any thread; the manager's thread sends them.
#pragma once

#include "Periphs/DeviceHttp.h"
#include "Periphs/PTZ/QVPTZBasic.h"
#include "System/Containers/QVFifo.h"

// Opens a connection for each request.
class CQVPTZHTTP : public CQVPTZBasic
{
public:
    CQVPTZHTTP() : CQVPTZHTTP(true) {}

    std::string_view GetClassName() const override { return "CQVPTZHTTP"; }

    // These also keep the presets of a camera that stores them.
    CQVPTZPosition* AddPosition(std::unique_ptr<CQVPTZPosition> preset) override;
    void RemovePosition(CQVPTZPosition* preset) override;

protected:
    explicit CQVPTZHTTP(bool closesAfterReply);

    void OnMove(const TPTZMove& move, const CQVVideoBasic* video) override;
    void OnGoto(const CQVPTZPosition& preset, int speed, const CQVVideoBasic* video, PTZReply reply) override;
    void OnRename(CQVPTZPosition& preset, std::string_view name) override;
    uint32_t GetReplyTimeout() const override { return kReplyTimeoutMs; }
    bool OnReadPosition(CQVPTZPosition& preset, const CQVVideoBasic* video) override; // a failure leaves it not valid
    bool DriveCamera() override;
    bool Connect() override;
    bool Disconnect() override;
    virtual void OnRequestRefused() {}                                                // the camera answered, with an error
    virtual std::string PrepareRequest(std::string request) const { return request; } // as it leaves the queue

private:
    static constexpr size_t kQueueSize = 5;
    static constexpr uint32_t kReplyTimeoutMs = 2000; // the next request may be the one that stops the camera

    struct TRequest
    {
        std::string text;
        PTZReply reply{};
    };

    void Queue(std::string request, PTZReply reply = {});
    void Send(TRequest request);
    bool AwaitReply();

    const bool m_closesAfterReply;
    CQVFifo<TRequest> m_queue{kQueueSize};
    DeviceHttpClient m_client;
    TRequest m_unanswered; // of no text when the next request may go
    bool m_reusedConnection = false;
    CQVTimeout m_replyTime;
    CQVBuffer m_reply;
};

// Can keep its connection between requests, and leaves a preset as it was when the position cannot be read.
class CQVPTZHTTP2 : public CQVPTZHTTP
{
public:
    explicit CQVPTZHTTP2(bool closesAfterReply) : CQVPTZHTTP(closesAfterReply) {}

    std::string_view GetClassName() const override { return "CQVPTZHTTP2"; }

protected:
    bool OnReadPosition(CQVPTZPosition& preset, const CQVVideoBasic* video) override;
};
