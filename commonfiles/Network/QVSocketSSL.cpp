/*
 * Adds TLS, through OpenSSL, to a connection that the base class has already opened. Negotiate
 * parks the reader, runs the handshake on the caller's thread and only then publishes the session;
 * from there Receive and Transmit pass through it, while without a session they carry plain bytes.
 * OpenSSL reaches the connection through a BIO over the platform socket, so nothing in it blocks.
 * One mutex serializes reading, writing and the end of the session, and m_negotiating keeps both
 * directions off the wire during the handshake.
 */
#include "Network/QVSocketSSL.h"

#include "System/Log.h"

#include <array>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

using platform::IoResult;
using platform::IoStatus;

namespace
{

// The largest plaintext that one TLS record can carry.
constexpr size_t kMaxRecordSize = 16 * 1024;

// OpenSSL's own socket BIO would raise SIGPIPE.
template <bool kWriting, class Data>
int TransferOnSocket(BIO* bio, Data* data, int size)
{
    const auto& socket = *static_cast<const platform::Socket*>(BIO_get_data(bio));
    IoResult result;
    if constexpr (kWriting)
        result = socket.Send(data, static_cast<size_t>(size));
    else
        result = socket.Receive(data, static_cast<size_t>(size));

    // SSL_get_error reads these flags: -1 with a retry flag becomes WANT_READ or WANT_WRITE, and
    // -1 without one a fatal SSL_ERROR_SYSCALL.
    BIO_clear_retry_flags(bio);
    if (result.status == IoStatus::WouldBlock)
        BIO_set_flags(bio, BIO_FLAGS_SHOULD_RETRY | (kWriting ? BIO_FLAGS_WRITE : BIO_FLAGS_READ));
    return result.IsDone() || result.status == IoStatus::Closed ? static_cast<int>(result.count) : -1;
}

const BIO_METHOD* GetSocketMethod()
{
    static const BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "platform socket");
        BIO_meth_set_read(made, TransferOnSocket<false, char>);
        BIO_meth_set_write(made, TransferOnSocket<true, const char>);
        // The handshake flushes its BIO and fails unless that answers 1; every other command gets
        // 0.
        BIO_meth_set_ctrl(made, [](BIO*, int command, long, void*) -> long { return command == BIO_CTRL_FLUSH; });
        return made;
    }();
    return method;
}

bool RequireTrustedPeer(SSL_CTX* context, const std::string& host)
{
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM* checks = SSL_CTX_get0_param(context);
    X509_VERIFY_PARAM_set_hostflags(checks, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    const int named = platform::ParseAddress(host) ? X509_VERIFY_PARAM_set1_ip_asc(checks, host.c_str())
                                                   : X509_VERIFY_PARAM_set1_host(checks, host.data(), host.size());
    // OpenSSL accepts an empty name and then checks none, so an empty host is refused here.
    return !host.empty() && named == 1 && SSL_CTX_set_default_verify_paths(context) == 1;
}

bool AllowOldDevices(SSL_CTX* context)
{
    SSL_CTX_set_security_level(context, 0);
    SSL_CTX_set_options(context, SSL_OP_LEGACY_SERVER_CONNECT);
    return SSL_CTX_set_min_proto_version(context, TLS1_VERSION) == 1;
}

bool WantsRetry(int error)
{
    return error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
}

} // namespace

struct CQVSocketSSL::Session
{
    std::unique_ptr<SSL, decltype(&SSL_free)> ssl{nullptr, SSL_free};
    bool broken = false; // OpenSSL must not be asked to send after a fatal error

    bool Create(const platform::Socket& socket, const std::string& host, bool verifyPeer)
    {
        // May go at the end of this method, since SSL_new takes its own reference.
        const std::unique_ptr<SSL_CTX, decltype(&SSL_CTX_free)> context(SSL_CTX_new(TLS_client_method()), SSL_CTX_free);
        if (!context || !(verifyPeer ? RequireTrustedPeer(context.get(), host) : AllowOldDevices(context.get())))
            return false;
        ssl.reset(SSL_new(context.get()));
        BIO* bio = ssl ? BIO_new(GetSocketMethod()) : nullptr;
        if (!bio)
            return false;
        // Only borrowed: the handle must outlive the session, so Close resets the session before
        // the base closes the handle.
        BIO_set_data(bio, const_cast<platform::Socket*>(&socket));
        BIO_set_init(bio, 1);
        // Serves both directions and now belongs to the SSL object, which frees it.
        SSL_set_bio(ssl.get(), bio, bio);
        // A retried write comes from a new stack array in SendEncrypted, perhaps at another
        // address; without this mode OpenSSL would refuse it.
        SSL_set_mode(ssl.get(), SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        // Server name indication carries names only, so it is left out for a literal address.
        return platform::ParseAddress(host) || SSL_set_tlsext_host_name(ssl.get(), host.c_str()) == 1;
    }

    // Runs one OpenSSL call and answers its SSL_ERROR code.
    template <class Call>
    int Try(Call call)
    {
        if (broken)
            return SSL_ERROR_SSL;
        // SSL_get_error also looks at this thread's error queue, where a leftover of another call
        // would make this one look failed.
        ERR_clear_error();
        const int error = SSL_get_error(ssl.get(), call(ssl.get()));
        broken = error == SSL_ERROR_SSL || error == SSL_ERROR_SYSCALL;
        return error;
    }
};

CQVSocketSSL::CQVSocketSSL()
{
    // The base's Receive is not virtual; without this hook its reader would put encrypted bytes
    // into the ring.
    m_receive = [](CQVSocket& socket, MutableByteSpan target) { return static_cast<CQVSocketSSL&>(socket).Receive(target); };
}

CQVSocketSSL::~CQVSocketSSL()
{
    CQVSocketSSL::Close();
}

void CQVSocketSSL::InitLibrary()
{
    OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
}

bool CQVSocketSSL::IsNegotiated() const
{
    const std::lock_guard lock(m_sessionMutex);
    return m_session != nullptr;
}

bool CQVSocketSSL::Negotiate(uint32_t timeoutMs)
{
    const std::scoped_lock lifecycle(m_lifecycle);
    if (!IsOpen() || IsNegotiated())
        return false;

    m_failure = Failure::None;
    m_failureText.clear();
    m_negotiating = true;
    ParkReader();
    // What arrived before the handshake is dropped, so that it can't be taken for decrypted data.
    GetReadBuffer().Clear();
    auto session = std::make_unique<Session>();
    const bool created = session->Create(GetHandle(), GetInfos().address, m_verifyPeer);
    if (!created)
        Fail(Failure::Refused, "no TLS context for this host");
    if (!created || !Handshake(*session, CQVTimeout(timeoutMs)))
    {
        // Locks the lifecycle again, which its recursive mutex allows, and leaves the failure for
        // the caller to read.
        Close();
        return false;
    }
    {
        const std::lock_guard lock(m_sessionMutex);
        m_session = std::move(session);
    }
    // Cleared only after the session is in place; the other way round, a Receive in between would
    // take ciphertext as plain bytes.
    m_negotiating = false;
    ResumeReader();
    return true;
}

bool CQVSocketSSL::Handshake(Session& session, const CQVTimeout& timeout)
{
    QV_INFO("socket", "ssl tcp negociation");
    int error = session.Try(SSL_connect);
    // All rounds share one time limit, and each waits for the direction that OpenSSL asked for.
    for (; WantsRetry(error); error = session.Try(SSL_connect))
    {
        const bool ready = AwaitHandle(error == SSL_ERROR_WANT_WRITE, timeout);
        if (timeout.IsExpired())
            Fail(Failure::TimedOut, "no answer in time");
        else if (!ready)
            Fail(Failure::Refused, "connection lost");
        if (!ready || timeout.IsExpired())
            return false;
    }
    if (error == SSL_ERROR_NONE)
        return true;

    // Looked at first, because a refused certificate also ends as SSL_ERROR_SSL, with a less
    // telling reason.
    if (const long verdict = SSL_get_verify_result(session.ssl.get()); m_verifyPeer && verdict != X509_V_OK)
    {
        QV_WARNING("socket", "certificate of %s refused : %s", GetInfos().address.c_str(),
                   X509_verify_cert_error_string(verdict));
        Fail(Failure::Untrusted, X509_verify_cert_error_string(verdict));
    }
    else
    {
        const char* reason = error == SSL_ERROR_SSL ? ERR_reason_error_string(ERR_peek_last_error()) : nullptr;
        Fail(Failure::Refused, reason ? reason : "connection closed");
    }
    QV_INFO("socket", "failed ssl tcp negociation : %s", m_failureText.c_str());
    return false;
}

void CQVSocketSSL::Fail(Failure failure, std::string text)
{
    m_failure = failure;
    m_failureText = std::move(text);
}

IoResult CQVSocketSSL::Receive(MutableByteSpan target)
{
    if (m_negotiating)
        return {IoStatus::WouldBlock};
    const std::lock_guard lock(m_sessionMutex);
    return m_session ? ReceiveEncrypted(target) : CQVSocket::Receive(target);
}

// Reads until OpenSSL has nothing left, because what it keeps inside would not wake the reader.
IoResult CQVSocketSSL::ReceiveEncrypted(MutableByteSpan target)
{
    size_t total = 0;
    int error = SSL_ERROR_NONE;
    while (total < target.size() && error == SSL_ERROR_NONE)
    {
        size_t count = 0;
        error = m_session->Try([&](SSL* ssl) { return SSL_read_ex(ssl, target.data() + total, target.size() - total, &count); });
        total += count;
    }
    // A peer may end the session and leave the connection open; this wakes the reader to see the end.
    if (error != SSL_ERROR_NONE && !WantsRetry(error))
        GetHandle().Shutdown();
    // Bytes read before an end or error are delivered first; the next call then reports Closed.
    if (total > 0)
        return {IoStatus::Done, total};
    return {WantsRetry(error) ? IoStatus::WouldBlock : IoStatus::Closed};
}

IoResult CQVSocketSSL::Transmit(std::span<const ByteSpan> pieces)
{
    if (m_negotiating)
        return {IoStatus::Failed};
    const std::lock_guard lock(m_sessionMutex);
    return m_session ? SendEncrypted(pieces) : CQVSocket::Transmit(pieces);
}

// One record a call. After "would block" the caller offers the same pieces again, as OpenSSL demands.
IoResult CQVSocketSSL::SendEncrypted(std::span<const ByteSpan> pieces)
{
    // Gathers small pieces into one record. Pieces of 10 and 20000 bytes fill it with 10 + 16374 =
    // 16384, and the count returned tells the caller how far it got.
    std::array<uint8_t, kMaxRecordSize> record;
    size_t size = 0;
    for (auto piece = pieces.begin(); piece != pieces.end() && size < record.size(); ++piece)
    {
        const size_t count = std::min(piece->size(), record.size() - size);
        std::copy_n(piece->begin(), count, record.begin() + size);
        size += count;
    }

    size_t written = 0;
    const int error = m_session->Try([&](SSL* ssl) { return SSL_write_ex(ssl, record.data(), size, &written); });
    if (error == SSL_ERROR_NONE)
        return {IoStatus::Done, written};
    if (WantsRetry(error))
        return {IoStatus::WouldBlock};
    // Kept before the logging, which may change errno.
    const int reason = errno;
    QV_DEBUG("socket", "ssl send error %d", reason);
    return {IoStatus::Failed, 0, reason};
}

void CQVSocketSSL::Close()
{
    // The close alert is sent if it can go at once, and the peer's is not awaited.
    if (const std::lock_guard lock(m_sessionMutex); m_session && !IsStopping())
        m_session->Try(SSL_shutdown);
    // Comes before the lifecycle lock, which a Negotiate on another thread holds while it waits:
    // this ends that wait.
    Interrupt();

    const std::scoped_lock lifecycle(m_lifecycle);
    // A repeated Close, such as the destructor's, ends here.
    if (!GetHandle().IsOpen())
        return;
    const TInfos peer = GetInfos();
    QV_INFO("socket", "ssl tcp close %s:%d", peer.address.c_str(), peer.port);
    Interrupt();
    {
        // Waits for a Receive or Transmit that is still using the session.
        const std::lock_guard lock(m_sessionMutex);
        m_session.reset();
    }
    CQVSocket::Close();
    // Cleared last, so that after a failed handshake nothing passes as plain bytes while the base
    // closes.
    m_negotiating = false;
}
