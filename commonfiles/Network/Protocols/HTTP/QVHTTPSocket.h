// One connection of the web server, which owns it. Its request thread reads request headers and calls the hook of each method.
// A hook answers with one of the writers, and returns true to keep the connection. A request body stays on the socket for it.
//
// Its Close ends that thread; delete runs it first (QVSocket.h).
#pragma once

#include "Network/Protocols/HTTP/HTTPMessage.h"
#include "Network/QVSocket.h"

class CQVHTTPServer;

class CQVHTTPSocket : public CQVSocket
{
public:
    CQVHTTPSocket();

    std::string_view GetClassName() const override { return "CQVHTTPSocket"; }

    void SetServer(CQVHTTPServer* server) { m_server = server; } // without one, nobody can log in

    // From another thread it waits for the hook that is running.
    void Close() override;

    // True once `buffer` holds a whole request header, which has then left the socket.
    bool ReadRequest(CQVBuffer& buffer, bool* progress = nullptr);

    static std::string BuildStatusHeader(int code);                                     // the status line, Server and Date
    static std::string GetHeaderValue(std::string_view name, std::string_view headers); // the name is compared with case

    bool SendResponse(int code, std::string_view headerLines = {}); // each line ends with CR LF
    bool SendHtml(int code, std::string_view html);
    bool SendBinary(int code, ByteSpan bytes);

    // The user whom the current request proves to be, or null. The name goes into the peer record.
    CQVObject* Authenticate(std::string_view method, std::string_view headers);
    CQVObject* FindUser(std::string_view user, std::string_view password);
    // The same for a name and a password that came some other way, such as in the query; under the rule for wrong passwords.
    CQVObject* AuthenticatePassword(std::string_view user, std::string_view password);

    // The WWW-Authenticate line of a 401, with a new nonce that Authenticate will accept. It says "stale" when the current
    // request failed only for its nonce, so that a browser does not ask for the password again.
    std::string IssueDigestChallenge(std::string_view realm);

protected:
    // The URL is as it was received; the headers run from the line after the request line to the end of the blank line.
    virtual bool OnGet(const std::string& /*url*/, const std::string& /*headers*/, bool& /*streaming*/) { return false; }
    virtual bool OnPost(const std::string& /*url*/, const std::string& /*headers*/) { return false; }
    virtual bool OnPut(const std::string& /*url*/, const std::string& /*headers*/) { return false; }
    virtual bool OnDelete(const std::string& /*url*/, const std::string& /*headers*/) { return false; }
    virtual bool OnHead(const std::string& /*url*/, const std::string& /*headers*/) { return false; }

    // The thread's only step once OnGet has set `streaming`; true when it did work. OnGet names what the stream waits on with
    // GetRequestThread().WakeOn, or else this is called every 10 ms.
    virtual bool OnStreamStep() { return false; }
    CQVThread& GetRequestThread() { return m_requestThread; }

    void OnAttached() override;

private:
    friend class CQVHTTPServer;

    bool SessionStep();
    bool ParseRequest(std::string_view request);
    bool OpensTunnel() const;
    bool Dispatch();
    bool SendBody(int code, std::string_view contentType, ByteSpan body);
    CQVObject* AuthenticateDigest(std::string_view method, std::string_view authorization);
    bool IsProven(std::string_view user) const;
    void LogIn(std::string_view user);

    CQVHTTPServer* m_server = nullptr;
    MessagePeek m_peek;
    CQVBuffer m_request;
    std::string m_method;
    std::string m_url;
    std::string m_headers;
    bool m_staleNonce = false;
    bool m_streaming = false;
    std::atomic<bool> m_tunnel{false}; // once set, the request belongs to the server's thread
    CQVThread m_requestThread{"unnamed", [this] { return SessionStep(); }};
};
