// The connection: how requests are cut out of what arrives and dispatched, its sessions, and the functions of no larger topic.
#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Servers/Mobile/MobileLog.h"
#include "Servers/Mobile/MobileReader.h"
#include "Servers/Mobile/QVMobileServeur.h"
#include "Servers/Mobile/QVMobileSocket.h"
#include "Servers/Mobile/QVStatusInterface.h"
#include "Store/QVBubbleFilterStore.h"
#include "System/App/Audit.h"
#include "System/App/QVApp.h"
#include "System/Log.h"
#include "Video/Codecs/QVEncoderTOVUPEG.h"
#include "Video/QVJpeg.h"

using mobile::kLogCategory;
using mobile::RequestReader;

namespace
{

// Cuts the byte stream of a client connection into requests and answers each through the handler
// that its version, type and code select. A step of the thread takes input, finds the magic, reads
// the header and calls the handler, which writes its reply for the step to flush. A request stays
// in m_input until its handler reports Done, so one that is still incomplete is parsed again from
// its version byte when more has arrived. The handlers here therefore read their whole body before
// they change state or write. Opening a session makes the record that requests of type 1 look up,
// and a login sets the rights that Allows checks.
constexpr std::array<uint8_t, 4> kMagic{'o', 'z', 'k', 'u'};
constexpr size_t kMaxPending = 128 * 1024; // more than the longest request, a header and a text of 65535 bytes

// ParseHeader closes the connection for any other value, 1 included.
enum Version : uint8_t
{
    kVersion0 = 0,
    kVersion2 = 2
};

// Only version 2 sends this byte. The functions of version 0 stand under kNoSession in the table
// of FindHandler.
enum Type : uint8_t
{
    kNoSession = 0,
    kInSession = 1
};

enum SessionOperation : uint8_t
{
    kOpen = 0,
    kClose = 1
};

} // namespace

// The thread is only given its step here; OnAttached starts it.
CQVMobileSocket::CQVMobileSocket(CQVMobileServeur& server, const platform::Endpoint& peer)
    : m_server(server), m_thread("CQVMobileSocket", [this] { return ReceiveStep(); })
{
    InitAccepted(peer);
    m_peerAddress = GetInfos().address;
    QV_INFO(kLogCategory, "connection from %s", m_peerAddress.c_str());
}

// The connection's thread ends before what it used is looked at.
void CQVMobileSocket::Close()
{
    Interrupt();
    m_thread.Stop();
    CQVSocket::Close();
}

// delete has closed it.
CQVMobileSocket::~CQVMobileSocket()
{
    EndPush(true);
    // Pairs with the UserConnected record of HandleLogin; a connection that never logged in leaves
    // neither.
    if (m_loggedIn)
        AuditLog(AuditEvent::UserDisconnected, {m_user.GetName()});
    for (const auto& session : m_sessions)
    {
        // A slot is empty until a session is first opened in it. An export still running gets the
        // index of its file written here; for other sessions the call does nothing.
        if (session)
            session->EndVideoExport();
    }
    m_server.CountLastBytes(*this);
}

void CQVMobileSocket::OnAttached()
{
    m_thread.WakeOn(GetWakeSource());
    // Without its thread the connection would never read a request, so a failed start interrupts
    // it.
    if (!m_thread.Start())
        Interrupt();
}

// One turn of the connection's thread: answers requests until no complete one is left, then does
// at most one push step, so that requests go before pushed pictures. Returns whether anything was
// done.
bool CQVMobileSocket::ReceiveStep()
{
    bool worked = false;
    while (!m_thread.IsStopRequested())
    {
        const bool took = TakeInput();
        const Parse parse = ParseRequest();
        if (parse == Parse::NeedMore)
        {
            // TakeInput never fills the buffer beyond this limit, so a request that is incomplete
            // at that size could never be completed, and the connection would wait for ever. The
            // magic is already removed and does not count.
            if (m_input.GetSize() >= GetPendingLimit())
            {
                Abort(m_loggedIn ? "request too long" : "request too long for a client that has not logged in");
                break;
            }
            worked = worked || took;
            // Bytes were taken but no request is complete: more may be waiting, so the loop tries
            // again. It leaves only when nothing more could be taken.
            if (!took)
                break;
            continue;
        }
        worked = true;
        if (parse == Parse::Closed)
            break;
        if (!Flush())
            Abort("send error");
    }
    if (m_pushing && !m_thread.IsStopRequested() && PushStep())
    {
        worked = true;
        if (!Flush())
            Abort("send error");
    }
    // A peer that sends its last requests and disconnects still has them read: the thread ends
    // only when nothing received is left to take.
    if (!IsConnected() && GetAvailable() == 0)
        m_thread.RequestStop();
    return worked;
}

// Takes only what the request being read may still need, so that a client that sends without reading is held back by the ring.
bool CQVMobileSocket::TakeInput()
{
    // The min keeps the subtraction from wrapping below zero. The limit can drop under what is
    // already buffered, when a failed login follows a successful one. With 131000 bytes pending
    // after a login, the room is 131072 - 131000 = 72.
    const size_t room = GetPendingLimit() - std::min(GetPendingLimit(), m_input.GetSize());
    const size_t count = std::min(room, GetAvailable());
    if (count == 0)
        return false;
    const size_t start = m_input.GetSize();
    m_input.Resize(start + count);
    const size_t read = Read({m_input.GetDataAt(start), count});
    // Read may give less than was asked for; the buffer is cut back so that it holds received
    // bytes only.
    m_input.Resize(start + read);
    return read > 0;
}

// Before a login, no more than a login needs.
size_t CQVMobileSocket::GetPendingLimit() const
{
    return m_loggedIn ? kMaxPending : CQVAdmission::kMaxPreLoginMessage;
}

// A byte that breaks the magic is dropped, and matching starts again with the next one.
bool CQVMobileSocket::SkipToMagic()
{
    // m_magicMatched lives on between calls, so a magic that arrives as "oz" and later "ku" is
    // still found. Once all four bytes are matched the loop takes nothing, and a request that
    // waits for its body keeps its bytes.
    size_t taken = 0;
    size_t skipped = 0;
    while (m_magicMatched < kMagic.size() && taken < m_input.GetSize())
    {
        if (m_input[taken++] == kMagic[m_magicMatched])
            ++m_magicMatched;
        else
        {
            // The bytes matched before the break are lost with the one that broke it: "oxozku"
            // counts 2 skipped and then matches.
            skipped += m_magicMatched + 1;
            m_magicMatched = 0;
        }
    }
    m_input.RemoveHead(taken);
    // Logged once for a run of stray bytes, however many arrivals it spans; the next request that
    // completes resets m_skipping.
    if (skipped > 0 && !m_skipping)
        QV_INFO(kLogCategory, "%s: bytes before a request skipped", m_peerAddress.c_str());
    m_skipping = m_skipping || skipped > 0;
    return m_magicMatched == kMagic.size();
}

auto CQVMobileSocket::ParseRequest() -> Parse
{
    if (!SkipToMagic())
        return Parse::NeedMore;
    RequestReader in(m_input);
    THeader header;
    if (const Parse parsed = ParseHeader(in, header); parsed != Parse::Done)
        return parsed;
    // Kept only once the header is complete and known, and before the handler runs, because
    // WriteReplyHeader repeats it.
    m_header = header;
    // Never null here: ParseHeader has already refused a header without a handler.
    const Parse result = (this->*FindHandler(header))(in);
    if (result != Parse::Done)
        return result;
    QV_INFO(kLogCategory, "receive command %d", header.code);
    // Only the bytes that the handler read go, so a request sent right behind this one stays for
    // the next pass. A handler that aborted has emptied the buffer and must not get this far.
    m_input.RemoveHead(in.Position());
    m_magicMatched = 0;
    m_skipping = false;
    return Parse::Done;
}

// After the magic a header takes 2 bytes in version 0 (version, code), 3 in version 2 without a
// session, and 7 with one, as type and a four-byte id come before the code.
auto CQVMobileSocket::ParseHeader(RequestReader& in, THeader& header) -> Parse
{
    header.version = in.Byte();
    if (!in.Ok())
        return Parse::NeedMore;
    if (header.version != kVersion0 && header.version != kVersion2)
    {
        Abort("unknown protocol version");
        return Parse::Closed;
    }
    if (header.version == kVersion2)
    {
        header.type = in.Byte();
        if (!in.Ok())
            return Parse::NeedMore;
        if (header.type != kNoSession && header.type != kInSession)
        {
            Abort("unknown type code in version 2");
            return Parse::Closed;
        }
        if (header.type == kInSession)
        {
            header.sessionId = in.Int32();
            if (!in.Ok())
                return Parse::NeedMore;
            // The handlers of type 1 use m_session without a test, since no request of that type
            // passes without an open session.
            m_session = FindSession(header.sessionId);
            if (!m_session)
            {
                Abort("session ID not found");
                return Parse::Closed;
            }
        }
    }
    header.code = in.Byte();
    if (!in.Ok())
        return Parse::NeedMore;
    // Refused as soon as the code is read, without waiting for a body whose length nobody knows.
    if (!FindHandler(header))
    {
        Abort(header.version == kVersion0 ? "unknown function code in version 0"
              : header.type == kNoSession ? "unknown function code in version 2 type 0"
                                          : "unknown function code in version 2 type 1");
        return Parse::Closed;
    }
    return Parse::Done;
}

// Finds the row that equals the header in all three values: 2, 1, 33 gives HandleSetMask, while 0,
// 0, 3 gives null, as version 0 has no such function. A handler that needs m_session must stand
// under kInSession.
auto CQVMobileSocket::FindHandler(const THeader& header) -> Handler
{
    struct TFunction
    {
        uint8_t version;
        uint8_t type;
        uint8_t code;
        Handler handler;
    };
    static constexpr TFunction kFunctions[] = {
        {kVersion0, kNoSession, 0, &CQVMobileSocket::HandleLogin},
        {kVersion0, kNoSession, 2, &CQVMobileSocket::HandleVersion},
        {kVersion2, kNoSession, 0, &CQVMobileSocket::HandleLogin},
        {kVersion2, kNoSession, 2, &CQVMobileSocket::HandleVersion},
        {kVersion2, kNoSession, 3, &CQVMobileSocket::HandleSession},
        {kVersion2, kNoSession, 4, &CQVMobileSocket::HandleVideoList},
        {kVersion2, kNoSession, 5, &CQVMobileSocket::HandleServerInfo},
        {kVersion2, kNoSession, 8, &CQVMobileSocket::HandleServerFlags},
        {kVersion2, kNoSession, 10, &CQVMobileSocket::HandlePTZMove},
        {kVersion2, kNoSession, 24, &CQVMobileSocket::HandlePushStream},
        {kVersion2, kNoSession, 41, &CQVMobileSocket::HandleStatus},
        {kVersion2, kNoSession, 42, &CQVMobileSocket::HandleIOList},
        {kVersion2, kInSession, 22, &CQVMobileSocket::HandleImage},
        {kVersion2, kInSession, 23, &CQVMobileSocket::HandleImageEx},
        {kVersion2, kInSession, 32, &CQVMobileSocket::HandleEventGraph},
        {kVersion2, kInSession, 33, &CQVMobileSocket::HandleSetMask},
        {kVersion2, kInSession, 34, &CQVMobileSocket::HandleSetSpan},
        {kVersion2, kInSession, 35, &CQVMobileSocket::HandleVideoExportStart},
        {kVersion2, kInSession, 36, &CQVMobileSocket::HandleVideoExportNext},
        {kVersion2, kInSession, 37, &CQVMobileSocket::HandleVideoExportEnd},
        {kVersion2, kInSession, 38, &CQVMobileSocket::HandleFileOpen},
        {kVersion2, kInSession, 39, &CQVMobileSocket::HandleFileRead},
        {kVersion2, kInSession, 40, &CQVMobileSocket::HandleImageExport},
        {kVersion2, kInSession, 43, &CQVMobileSocket::HandleIORead},
        {kVersion2, kInSession, 44, &CQVMobileSocket::HandleIOWrite},
    };
    for (const TFunction& function : kFunctions)
    {
        if (function.version == header.version && function.type == header.type && function.code == header.code)
            return function.handler;
    }
    return nullptr;
}

// On the connection's own thread, which then ends; the server destroys the connection.
void CQVMobileSocket::Abort(std::string_view reason)
{
    // The length is passed along because a string_view need not end in a zero.
    QV_INFO(kLogCategory, "%s: %.*s -> close", m_peerAddress.c_str(), static_cast<int>(reason.size()), reason.data());
    m_input.Clear();
    m_thread.RequestStop();
    Interrupt();
}

// Called by a handler after its last field: nothing means that the body is there and the handler
// may act; otherwise the handler must return the result at once.
auto CQVMobileSocket::Incomplete(const RequestReader& in) -> std::optional<Parse>
{
    if (in.IsBroken())
    {
        Abort("text that is no UTF-8");
        return Parse::Closed;
    }
    return in.Ok() ? std::nullopt : std::optional(Parse::NeedMore);
}

// Repeats the request's version, type, session and code: 6 bytes in version 0, 7 in version 2
// without a session, 11 with one.
void CQVMobileSocket::WriteReplyHeader()
{
    WriteBytes(kMagic);
    WriteByte(m_header.version);
    if (m_header.version == kVersion2)
    {
        WriteByte(m_header.type);
        if (m_header.type == kInSession)
            WriteInt32(m_header.sessionId);
    }
    WriteByte(m_header.code);
}

void CQVMobileSocket::WriteTiles(const std::vector<TJpegTile>& tiles)
{
    // Cut before the count is written, so that the count and the tiles that follow agree.
    // kMaxTiles must fit in the count's one byte.
    const size_t count = std::min(tiles.size(), CQVEncoderTOVUPEG::kMaxTiles);
    WriteByte(static_cast<uint8_t>(count));
    for (size_t i = 0; i < count; ++i)
    {
        WriteInt16(static_cast<int16_t>(tiles[i].x));
        WriteInt16(static_cast<int16_t>(tiles[i].y));
        WriteInt32(static_cast<int32_t>(tiles[i].jpeg.GetSize()));
        WriteBytes(tiles[i].jpeg.GetBytes());
    }
}

// The camera's JPEG of m_image, as the one tile of a picture at (0, 0).
void CQVMobileSocket::WriteWholeJpeg(const CQVJpeg& jpeg)
{
    WriteInt16(static_cast<int16_t>(jpeg.GetWidth()));
    WriteInt16(static_cast<int16_t>(jpeg.GetHeight()));
    // From this count on, the layout is the one that WriteTiles gives for a single tile.
    WriteByte(1);
    WriteInt16(0);
    WriteInt16(0);
    WriteInt32(static_cast<int32_t>(m_image.GetSize()));
    WriteBytes(m_image);
}

// The index is not checked and must lie within m_sessions. A closed record is handed out again as
// it is, with its mask and span.
CQVMobileSocket::TSession& CQVMobileSocket::GetSession(size_t index)
{
    if (!m_sessions[index])
        m_sessions[index] = std::make_unique<TSession>();
    return *m_sessions[index];
}

// Two open sessions may share an id: the lower record answers.
CQVMobileSocket::TSession* CQVMobileSocket::FindSession(int32_t id)
{
    for (const auto& session : m_sessions)
    {
        // A closed record keeps its id, so inUse has to be tested too. Ids are signed on the wire
        // and unsigned in the record: -1 finds 4294967295.
        if (session && session->inUse && session->id == static_cast<uint32_t>(id))
            return session.get();
    }
    return nullptr;
}

// Gives an empty camera for an unknown id, which callers must test for. It checks no rights; that
// is left to Allows.
CQVMobileSocket::TCamera CQVMobileSocket::FindCamera(int32_t id) const
{
    TCamera camera;
    camera.access = m_server.GetCollectors().FindVideo(static_cast<uint32_t>(id));
    if (!camera)
        return camera;
    camera.guid = camera.access->GetStreamGUID();
    camera.name = m_server.GetCollectors().GetCollectorName(camera.guid);
    camera.stream = camera.access->GetStream();
    return camera;
}

// The login is tested first, so m_user counts only while one is in force.
bool CQVMobileSocket::Allows(CQVGUID guid, Right right) const
{
    return m_loggedIn && m_user.HasRight(guid, right);
}

auto CQVMobileSocket::HandleLogin(RequestReader& in) -> Parse
{
    const std::string name = in.Text();
    const std::string password = in.Text();
    if (const auto missing = Incomplete(in))
        return *missing;

    // The login is tried on a candidate, so that m_user changes only when the outcome is known.
    CQVUserRights candidate;
    candidate.SetName(name);
    candidate.SetPassword(password);
    m_loggedIn = m_server.GetUsers() && m_server.GetUsers()->Authenticate(candidate);
    if (!WaitForLoginTurn("mobile", name, m_loggedIn))
    {
        m_loggedIn = false;
        return Parse::Closed;
    }
    SetLoggedIn(m_loggedIn);
    if (m_loggedIn)
    {
        m_user.CopyFrom(candidate);
        SetUser(name);
        AuditLog(AuditEvent::UserConnected, {name, m_peerAddress});
    }
    else
    {
        // A failed login also ends an earlier one on this connection: the push stops, the rights
        // go, and the pending limit falls back to that before a login. The connection stays open,
        // and the reply's flag tells the client.
        RequireAdmission();
        EndPush(true);
        m_user.Reset();
        SetUser({});
    }
    WriteReplyHeader();
    WriteFlag(m_loggedIn);
    return Parse::Done;
}

// The request has no body, so it never asks for more input.
auto CQVMobileSocket::HandleVersion(RequestReader&) -> Parse
{
    const CQVVersion version = GetApp() ? GetApp()->GetVersion() : CQVVersion();
    WriteReplyHeader();
    WriteByte(version.GetMajor());
    WriteByte(version.GetMinor());
    WriteByte(version.GetBuild());
    return Parse::Done;
}

auto CQVMobileSocket::HandleServerInfo(RequestReader& in) -> Parse
{
    // The value is not used, but the bytes must be read: left in the buffer, they would be taken
    // for stray bytes before the next request.
    in.Bytes(4);
    if (const auto missing = Incomplete(in))
        return *missing;
    const CQVVersion version = GetApp() ? GetApp()->GetVersion() : CQVVersion();
    WriteReplyHeader();
    WriteByte(static_cast<uint8_t>(GetApp() ? GetApp()->GetIdentifier() : 0));
    WriteByte(version.GetMajor());
    WriteByte(version.GetMinor());
    WriteByte(version.GetBuild());
    return Parse::Done;
}

auto CQVMobileSocket::HandleServerFlags(RequestReader&) -> Parse
{
    WriteReplyHeader();
    WriteByte(0);
    return Parse::Done;
}

auto CQVMobileSocket::HandleSession(RequestReader& in) -> Parse
{
    const uint8_t operation = in.Byte();
    const int32_t id = in.Int32();
    if (const auto missing = Incomplete(in))
        return *missing;
    if (operation != kOpen && operation != kClose)
    {
        Abort("unknown session  operation in function 3");
        return Parse::Closed;
    }

    // 0 when the operation was done; 1 when no record is free for an opening, or no open session
    // has the id to close.
    uint8_t result = 1;
    if (operation == kOpen)
    {
        // The first slot that is empty or closed is taken.
        const auto free = std::ranges::find_if(m_sessions, [](const auto& session) { return !session || !session->inUse; });
        if (free != m_sessions.end())
        {
            GetSession(static_cast<size_t>(free - m_sessions.begin())).Open(static_cast<uint32_t>(id));
            result = 0;
        }
    }
    else if (TSession* session = FindSession(id))
    {
        session->Close();
        result = 0;
    }
    WriteReplyHeader();
    WriteByte(result);
    // The request is of type 0, so the reply's header names no session and the body has to.
    WriteInt32(id);
    return Parse::Done;
}

auto CQVMobileSocket::HandleStatus(RequestReader& in) -> Parse
{
    const int request = in.Flag();
    if (const auto missing = Incomplete(in))
        return *missing;
    // A server that was given no status source closes the connection with this reason, which is what the protocol answers
    // then; the server program always gives one (its figures are all zero).
    const CQVStatusInterface* source = m_server.GetStatusSource();
    // Tested before the reply is begun, so that no header goes out without its body.
    if (!source)
    {
        Abort("function not implemented");
        return Parse::Closed;
    }
    const CQVStatusInterface::TStatus status = source->GetStatus(request);
    WriteReplyHeader();
    for (const bool flag : status.flags)
        WriteFlag(flag);
    WriteByte(status.byte);
    for (const int64_t value : status.values)
        WriteInt64(value);
    return Parse::Done;
}
