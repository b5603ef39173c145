// The audio of a SIP call: G.711 over RTP in both directions, in packets of 20 ms, with silence while the owner has nothing to
// say. Only the device is heard: packets from its address, or from the address that its description names, and none from anybody
// else who has found the port, who could otherwise speak in the call or drown it out. The SIP client owns it, and uses it from
// its own thread.
#pragma once

#include "Network/Protocols/RTP/LocalPorts.h"
#include "Network/Protocols/RTP/Packets/RtpReceiver.h"
#include "Network/QVSocketUDP.h"

inline constexpr std::string_view kSipLog = "sip";

class SipAudio
{
public:
    CQVSocket& GetSocket() { return m_socket; }
    uint16_t GetPort() const { return m_ports.GetFirst(); }

    void Open(); // if this fails, the call goes on without audio
    void Start(const platform::Endpoint& device, uint8_t payloadType);
    // Where the packets go from now on, as the device's new description says; the stream goes on where it was. A device that
    // names no address (0.0.0.0) holds the call, and gets no packet until it names one again.
    void Retarget(const platform::Endpoint& device) { m_device = device; }
    void Close();

    // Takes all that has arrived and sends all that is due; true when a packet moved.
    bool RelayRTP();

    void Put(ByteSpan samples) { m_sendSlot.SetFrame(samples, 0); }
    bool Get(CQVBuffer& samples, uint64_t& time) { return m_receiver.GetFrame(samples, time); }

private:
    static constexpr size_t kMaxReceivedBlocks = 16;

    bool Receive();
    void AddSilence();
    bool SendPending();

    LocalPorts m_ports;
    CQVSocketUDP m_socket;
    platform::Endpoint m_device;
    uint32_t m_deviceAddress = 0; // of the device itself, whatever its description names
    bool m_strangerHeard = false; // and said, once a call

    CQVSocketUDP::TUDPData m_datagram;
    CQVRTPPacket m_receivedPacket;
    RtpReceiver m_receiver{kMaxReceivedBlocks};

    CQVRTPBuffer m_sendSlot;
    CQVBuffer m_pending;
    CQVRTPPacket m_nextPacket;
    CQVBuffer m_scratch;
    int64_t m_silenceDueMs = 0;
};
