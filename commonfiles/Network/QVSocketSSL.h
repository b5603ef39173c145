// A TCP client that can switch its connection to TLS, at once (HTTPS) or after a plain exchange (STARTTLS). Everything of
// CQVSocket works unchanged on either side of the switch.
//
// Threads are those of CQVSocket. The session has a lock of its own, a leaf that is never held during a wait.
#pragma once

#include "Network/QVSocket.h"

class CQVSocketSSL : public CQVSocket
{
public:
    CQVSocketSSL();
    ~CQVSocketSSL() override;

    std::string_view GetClassName() const override { return "CQVSocketSSL"; }

    static void InitLibrary();

    // On for services on the Internet (mail, SMS, updates): the certificate must come from an authority that the system trusts
    // and name the host given to Connect. Off, the default, suits devices: they sign their own certificates, and old ones speak
    // only TLS 1.0.
    void SetVerifyPeer(bool verify) { m_verifyPeer = verify; }

    // How the last handshake failed.
    enum class Failure
    {
        None,
        Untrusted, // the certificate does not come from a trusted authority, or does not name the host, or has expired
        TimedOut,
        Refused // the peer speaks no TLS that we accept, or ended the connection
    };

    // Runs the handshake; a failure closes the socket. Plain bytes still unread are dropped, since anybody could have sent them.
    [[nodiscard]] bool Negotiate(uint32_t timeoutMs);
    bool IsNegotiated() const;
    // Of the last Negotiate, on the thread that called it: the failure, and OpenSSL's words for it, such as "self-signed
    // certificate" or "wrong version number".
    Failure GetFailure() const { return m_failure; }
    const std::string& GetFailureText() const { return m_failureText; }

    void Close() override;

protected:
    platform::IoResult Transmit(std::span<const ByteSpan> pieces) override;

private:
    struct Session;

    bool Handshake(Session& session, const CQVTimeout& timeout);
    platform::IoResult Receive(MutableByteSpan target);
    platform::IoResult ReceiveEncrypted(MutableByteSpan target);
    platform::IoResult SendEncrypted(std::span<const ByteSpan> pieces);

    void Fail(Failure failure, std::string text);

    std::atomic<bool> m_verifyPeer{false};
    Failure m_failure = Failure::None;
    std::string m_failureText;
    std::atomic<bool> m_negotiating{false};
    mutable std::mutex m_sessionMutex;
    std::unique_ptr<Session> m_session; // null while the connection is plain
};
