// The PTZ manager of an ONVIF camera. Requests wait in a queue for the manager's thread, which sends them one at a time, always
// for the profile of the first stream. A preset is a position kept here or, when the device says so, a token of the camera's.
//
// The device owns it. The queue's lock is a leaf.
#pragma once

#include "Network/Protocols/ONVIF/QVOnvifClient.h"
#include "Periphs/PTZ/QVPTZBasic.h"

class CQVPeriphONVIF;

class CQVPTZONVIF : public CQVPTZBasic
{
public:
    explicit CQVPTZONVIF(const CQVPeriphONVIF& device) : m_device(device) {}
    ~CQVPTZONVIF() override;

    std::string_view GetClassName() const override { return "CQVPTZONVIF"; }

    CQVPTZPosition* AddPosition(std::unique_ptr<CQVPTZPosition> preset) override;
    void RemovePosition(CQVPTZPosition* preset) override;

protected:
    void OnMove(const TPTZMove& move, const CQVVideoBasic* video) override;
    void OnGoto(const CQVPTZPosition& preset, int speed, const CQVVideoBasic* video, PTZReply reply) override;
    void OnRename(CQVPTZPosition& preset, std::string_view name) override;
    uint32_t GetReplyTimeout() const override { return CQVOnvifClient::kTimeoutMs; }
    bool OnReadPosition(CQVPTZPosition& preset, const CQVVideoBasic* video) override;
    bool DriveCamera() override;
    bool Disconnect() override;

private:
    struct TRequest
    {
        bool isMotion; // worth nothing when it is late
        std::function<bool()> carryOut;
        PTZReply reply{};
    };

    void Queue(TRequest request);
    void QueueStore(CQVPTZPosition& preset);
    void QueueRemoval(const std::string& token);
    std::optional<TRequest> TakeRequest();

    bool OpenSession();
    bool Conclude(bool sent);
    bool SendMove(const TPTZMove& move);
    bool Store(CQVGUID presetGUID);
    bool Remove(const std::string& token);
    template <class Action>
    bool WithPreset(CQVGUID guid, Action action);
    const TOnvifProfile& GetProfile() const;

    const CQVPeriphONVIF& m_device;
    std::mutex m_queueMutex;
    std::deque<TRequest> m_queue;
    CQVOnvifClient m_client;
    bool m_sessionOpen = false;
};
