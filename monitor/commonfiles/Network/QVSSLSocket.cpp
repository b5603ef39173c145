#include "monitor/commonfiles/Network/QVSSLSocket.h"

#include "monitor/commonfiles/System/QVLog.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

namespace Monitor
{
namespace
{

using platform::IoStatus;

template <typename T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

Owned<SSL_CTX> MakeContext(const SSL_METHOD* method)
{
    return {SSL_CTX_new(method), SSL_CTX_free};
}

// Each kind of block is looked for from the start of the text. The empty pass phrase keeps OpenSSL from asking at the terminal.
template <typename T>
Owned<T> ReadPem(std::string_view pem, T* (*read)(BIO*, T**, pem_password_cb*, void*), void (*release)(T*))
{
    const Owned<BIO> text(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())), BIO_vfree);
    char passPhrase[] = "";
    return {text ? read(text.get(), nullptr, nullptr, passPhrase) : nullptr, release};
}

bool LoadRoots(SSL_CTX* context, const std::string& caFile)
{
    return (caFile.empty() ? SSL_CTX_set_default_verify_paths(context) : SSL_CTX_load_verify_file(context, caFile.c_str())) == 1;
}

bool ExpectHost(SSL* session, const std::string& host)
{
    SSL_set_verify(session, SSL_VERIFY_PEER, nullptr);
    const bool isAddress = platform::ParseAddress(host).has_value();
    return !host.empty() && SSL_set1_host(session, host.c_str()) == 1 &&
           (isAddress || SSL_set_tlsext_host_name(session, host.c_str()) == 1);
}

bool UseCertificate(SSL* session, std::string_view pem)
{
    const auto certificate = ReadPem(pem, PEM_read_bio_X509, X509_free);
    const auto key = ReadPem(pem, PEM_read_bio_PrivateKey, EVP_PKEY_free);
    return certificate && key && SSL_use_cert_and_key(session, certificate.get(), key.get(), nullptr, 1) == 1;
}

} // namespace

void CQVSSLSocket::TSessionDeleter::operator()(ssl_st* session) const
{
    SSL_free(session);
}

bool CQVSSLSocket::Handshake(const std::string& host, const std::string& caFile)
{
    const auto context = MakeContext(TLS_client_method());
    Session session(context && LoadRoots(context.get(), caFile) ? SSL_new(context.get()) : nullptr);
    if (!session || !ExpectHost(session.get(), host))
        return Negotiate(nullptr);
    SSL_set_connect_state(session.get());
    return Negotiate(std::move(session));
}

bool CQVSSLSocket::Accept(std::string_view pem)
{
    const auto context = MakeContext(TLS_server_method());
    Session session(context ? SSL_new(context.get()) : nullptr);
    if (!session || !UseCertificate(session.get(), pem))
        return Negotiate(nullptr);
    SSL_set_accept_state(session.get());
    return Negotiate(std::move(session));
}

bool CQVSSLSocket::Negotiate(Session session)
{
    if (!IsConnected())
        return false;
    if (session && !m_session && SSL_set_fd(session.get(), GetDescriptor()) == 1)
    {
        m_session = std::move(session);
        SSL_set_mode(m_session.get(), SSL_MODE_ENABLE_PARTIAL_WRITE);
        LogInfo("socket", "ssl tcp negociation");
        if (FinishNegotiation())
            return true;
        LogInfo("socket", "failed ssl tcp negociation");
    }
    Close();
    return false;
}

bool CQVSSLSocket::FinishNegotiation()
{
    const CQVTimeout limit(kConnectTimeoutMs);
    IoStatus status;
    do
    {
        ERR_clear_error();
        status = Interpret(SSL_do_handshake(m_session.get())).status;
    } while (status == IoStatus::WouldBlock && WaitFor(m_awaited, limit));
    return status == IoStatus::Done;
}

void CQVSSLSocket::Close()
{
    if (m_session)
    {
        LogInfo("socket", "ssl tcp close");
        if (!HasSendError() && !IsClosedByPeer())
            SSL_shutdown(m_session.get()); // says goodbye, and does not wait for the peer's
        m_session.reset();
    }
    CQVTCPSocket::Close();
}

platform::IoResult CQVSSLSocket::ReadSome(std::span<char> bytes)
{
    if (!m_session)
        return CQVTCPSocket::ReadSome(bytes);
    ERR_clear_error();
    return Interpret(SSL_read(m_session.get(), bytes.data(), static_cast<int>(bytes.size())));
}

platform::IoResult CQVSSLSocket::WriteSome(std::string_view bytes)
{
    if (!m_session)
        return CQVTCPSocket::WriteSome(bytes);
    ERR_clear_error();
    return Interpret(SSL_write(m_session.get(), bytes.data(), static_cast<int>(std::min<size_t>(bytes.size(), INT_MAX))));
}

platform::IoResult CQVSSLSocket::Interpret(int result)
{
    const int systemError = errno;
    switch (SSL_get_error(m_session.get(), result))
    {
    case SSL_ERROR_NONE: return {IoStatus::Done, static_cast<size_t>(result)};
    case SSL_ERROR_WANT_READ: m_awaited = Readiness::Read; return {IoStatus::WouldBlock};
    case SSL_ERROR_WANT_WRITE: m_awaited = Readiness::Write; return {IoStatus::WouldBlock};
    case SSL_ERROR_ZERO_RETURN: return {IoStatus::Closed};
    default: return {IoStatus::Failed, 0, systemError};
    }
}

} // namespace Monitor
