// Gives the RTSP server the cameras and microphones of the collector list, at "/stream?guid=<GUID>[&connection=<form>]", to the
// users who may view them (docs/native-protocol.md). The RTSP server owns it, and the application fills its collectors.
//
// The threads of all RTSP clients call it. Its lock guards the table of sessions and is a leaf; a session itself serves one
// client.
#pragma once

#include "Network/Protocols/RTP/Server/QVRTSPWrapper.h"
#include "Servers/CollectorRegistry.h"

#include <map>

class CQVListUserRights;

class CQVRTSPBubbleWrapper : public CQVRTSPWrapper, public CQVObject
{
public:
    std::string_view GetClassName() const override { return "CQVRTSPBubbleWrapper"; }

    void SetUserList(const CQVListUserRights* users) { m_users = users; } // before the server starts
    void AddCollector(const RT_COLLECTOR& record) { m_collectors.Add(record); }
    void ClearCollectors() { m_collectors.Clear(); }

    bool AcceptsURL(std::string_view url) override;
    bool Authenticate(std::string_view url, std::string_view user, std::string_view password) override;
    std::optional<std::string> GetPasswordForDigest(std::string_view url, std::string_view user) override;
    bool MayView(std::string_view url, std::string_view user) override;
    std::vector<uint32_t> OpenSessions(std::string_view url, std::string_view user, std::string_view password) override;
    void CloseSession(uint32_t id) override;
    bool ReadFrame(uint32_t id, ByteSpan& frame, uint32_t& timestamp) override;
    std::optional<uint64_t> GetFrameClock(uint32_t id) override;
    bool IsPaused(uint32_t id) override;
    bool ReadFromInstant(uint32_t id, uint64_t instant) override;
    const WakeSource* GetWakeSource(uint32_t id) override;
    uint8_t GetPayloadType(uint32_t id) override;
    std::string GetSessionText(uint32_t id) override;

private:
    class CQVRTSPSession;
    using SessionPtr = std::shared_ptr<CQVRTSPSession>;

    bool CheckUserRight(CQVGUID guid, std::string_view user, std::string_view password) const;
    std::vector<RT_COLLECTOR> FindMedia(CQVGUID guid) const;
    SessionPtr FindSession(uint32_t id) const;

    const CQVListUserRights* m_users = nullptr;
    CollectorRegistry m_collectors;
    mutable std::mutex m_sessionsMutex;
    std::map<uint32_t, SessionPtr> m_sessions;
    uint32_t m_lastId = 0;
};
