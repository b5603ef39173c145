// The PTZ manager of the older Canon cameras. Before its first request it opens a camera-server session and takes control of
// the camera; every request then names the session's connection id. A session that the camera refuses is opened anew.
//
// The device owns it. The manager's thread opens sessions and writes the id; the builders read it on any thread, under m_mutex.
#pragma once

#include "Periphs/PTZ/QVPTZHTTP.h"

#include <mutex>

class CQVPTZCanonCxx : public CQVPTZHTTP
{
public:
    static constexpr size_t kMaxIdLength = 64;

    CQVPTZCanonCxx() : CQVPTZHTTP(true) {}

    std::string_view GetClassName() const override { return "CQVPTZCanonCxx"; }

    std::string GetConnectionId() const; // empty without a session

    // The id that a reply gives: after "connection_id=", up to a line end, a blank or '&', 64 bytes at most; empty without one.
    static std::string ParseConnectionId(std::string_view reply);

protected:
    bool Connect() override;
    bool DriveCamera() override;
    void OnRequestRefused() override { SetConnectionId({}); }
    std::string PrepareRequest(std::string request) const override; // names the current session, built before it or not

private:
    bool OpenSession();
    void SetConnectionId(std::string id);

    mutable std::mutex m_mutex;
    std::string m_connectionId;
    CQVTimeout m_retryPause;
};
