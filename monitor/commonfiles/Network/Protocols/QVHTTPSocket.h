// One connection of the HTTP server. Its own thread reads one request after the other, offers each to the server's handlers, and
// alone uses the socket. The server owns it, unless a handler takes it over.
#pragma once

#include "monitor/commonfiles/Network/QVAdmission.h"
#include "monitor/commonfiles/Network/QVSSLSocket.h"
#include "monitor/commonfiles/System/Thread/QVThread.h"

namespace platform
{
class File;
}

namespace Monitor
{

class CQVHTTPServer;
class CQVHTTPSocket;

enum class HTTPMethod
{
    Options,
    Get,
    Head,
    Post,
    Put,
    Delete,
    Connect
};

struct THTTPRequest
{
    HTTPMethod method = HTTPMethod::Get;
    std::string target; // not decoded, query included
    std::string header; // from the blank before the protocol's version to the empty line
    std::string content;
};

enum class HTTPAnswer
{
    NotMine,
    Close,
    KeepAlive,
    Continue,  // CQVHTTPSocket::OnContinue is called from now on
    HandedOver // the handler has kept the connection (shared_from_this); it stays open and its thread ends
};

class IHTTPWrapper
{
public:
    virtual ~IHTTPWrapper() = default;

    // Runs on the connection's thread, so several calls may run at once.
    virtual HTTPAnswer OnRequest(CQVHTTPSocket& connection, const THTTPRequest& request) = 0;

    // A request whose method no handler takes is closed as soon as its header has come, before any content is read.
    virtual bool TakesMethod(HTTPMethod) const { return true; }
};

const char* GetMIMEType(std::string_view fileName);

// A piece of an answer's content: bytes, or a range of a file that is read a little at a time, as the client takes it.
struct THTTPPiece
{
    std::string_view bytes;
    const platform::File* file = nullptr; // with the range below, in place of the bytes
    int64_t offset = 0;
    int64_t length = 0;

    int64_t GetLength() const { return file ? length : static_cast<int64_t>(bytes.size()); }
};

class CQVHTTPSocket : public CQVSSLSocket, public std::enable_shared_from_this<CQVHTTPSocket>
{
public:
    explicit CQVHTTPSocket(CQVHTTPServer& server) : m_server(server) {}
    const char* GetClassName() const override { return "CQVHTTPSocket"; }

    // For the server.
    bool Attach(platform::Socket socket, const TPeerAddress& peer) override; // starts the thread
    bool IsFinished() const { return m_finished; }
    bool HasSentWholeRequest() const { return m_servedOnce; } // it counts toward the cap of its address until then
    bool EndedLate() const { return m_late; }                 // its request did not come whole in time
    const std::string& GetAddressGroup() const { return m_addressGroup; }
    // Its last byte either way, or its start, on the platform's ticks.
    int64_t GetQuietSinceMs() const { return std::max<int64_t>(m_quietSinceMs, GetLastSentMs()); }
    void Stop() { m_thread.Stop(); } // breaks off a send to a client that does not read

    // For the handlers. `lines` are whole header lines, each with its CR LF. The last three answer 200.
    std::string GetStatusHeader(int code) const;
    bool SendHeader(int code, const std::string& lines = {});
    bool SendText(const std::string& contentType, std::string_view content, const std::string& lines = {});
    bool SendBuffer(const std::string& contentType, const CQVBuffer& content, const std::string& lines = {});
    bool SendJSON(std::string_view text, const std::string& lines = {}) { return SendText("application/json", text, lines); }
    // What is in flight stays within one small buffer, however long the content. A file that has become shorter than its range
    // ends the answer short, so that the client sees that it is incomplete.
    bool SendPieces(const std::string& contentType, std::span<const THTTPPiece> pieces, const std::string& lines = {});

protected:
    virtual bool HasContent(const THTTPRequest& request) const;
    virtual HTTPAnswer OnRequest(const THTTPRequest& request);
    virtual bool OnContinue() { return false; } // true to be called again at once

private:
    enum class State
    {
        Negotiating,
        ReadingHeader,
        ReadingContent,
        Continuing,
        Closing,
        Detached
    };

    bool Run();
    bool Advance();
    bool ReadHeader();
    bool ReadContent();
    bool IsLate();
    bool IsAnswerable(const THTTPRequest& request) const;
    void Answer();
    bool AwaitMore();
    bool SendFileRange(const THTTPPiece& piece);

    CQVHTTPServer& m_server;
    State m_state = State::ReadingHeader;
    THTTPRequest m_request;
    CQVTimeout m_requestDeadline;
    bool m_awaitingRequest = false; // from the connection, or a request's first byte, until it is whole
    std::atomic<bool> m_finished = false;
    std::atomic<bool> m_servedOnce = false;
    std::atomic<bool> m_late = false;
    std::string m_addressGroup; // set by Attach, before the server reads it
    size_t m_bytesSeen = 0;
    std::atomic<int64_t> m_quietSinceMs = 0;
    CQVThread m_thread{"CQVHTTPSocket", [this] { return Run(); }};
};

} // namespace Monitor
