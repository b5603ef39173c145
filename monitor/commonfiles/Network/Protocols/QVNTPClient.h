// Measures how far the machine's clock is from a time server's (SNTP, RFC 4330). It never sets the clock.
// Its own thread alone uses the socket. Any thread may ask for a measurement and read the result; the lock is taken last.
#pragma once

#include "monitor/commonfiles/Network/QVSocket.h"
#include "monitor/commonfiles/System/QVDateTime.h"
#include "monitor/commonfiles/System/Thread/QVThread.h"

#include <array>

namespace Monitor
{

// 0 is "no time" on both sides. Seconds that have wrapped mean 2036 or later; what is read is cut to the millisecond.
uint64_t FileTimeToNTP(FileTime time);
FileTime NTPToFileTime(uint64_t time);

class CQVNTPClient : public CQVObject
{
public:
    struct TPacket
    {
        uint8_t leap = 0;
        uint8_t version = 0;
        uint8_t mode = 0;
        uint8_t stratum = 0;
        int8_t poll = 0;
        int8_t precision = 0;
        uint32_t rootDelay = 0;
        uint32_t rootDispersion = 0;
        std::array<char, 4> referenceId{};
        FileTime reference = 0;
        FileTime originate = 0;
        FileTime receive = 0;
        FileTime transmit = 0;
    };

    const char* GetClassName() const override { return "CQVNTPClient"; }

    // Sends a request at once, then one at each interval. With no host it broadcasts. Nothing when it is started already.
    void Start(const std::string& host, uint16_t port, int64_t intervalMs = 60'000);
    void Stop();

    void RequestNow();

    // The server's time minus ours, in 100 ns units.
    int64_t GetOffset() const;                     // the last one; 0 before the first answer
    std::optional<int64_t> GetFreshOffset() const; // only one measured since Start or the last RequestNow

    static std::string WritePacket(const TPacket& packet);
    static std::optional<TPacket> ReadPacket(std::string_view bytes);

private:
    bool Run();
    void SendRequest();
    void TakeAnswer(platform::Endpoint sender, FileTime arrival);

    bool m_started = false;
    std::string m_host;
    uint16_t m_port = 0;
    int64_t m_intervalMs = 0;

    // The thread's own.
    CQVUDPSocket m_socket;
    CQVTimeout m_timer;
    CQVBuffer m_datagram;
    TPacket m_packet;
    std::optional<uint32_t> m_serverAddress;
    std::string m_transmitStamp; // of the last request, as sent

    mutable CQVMutex m_lock;
    int64_t m_offset = 0;
    bool m_fresh = false;
    std::atomic<bool> m_requested = false;

    CQVThread m_thread{"CQVNTPClient", [this] { return Run(); }};
};

} // namespace Monitor
