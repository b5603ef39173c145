// A small HTTP/1.1 server that knows no URL: its handlers give requests their meaning. One thread accepts connections and alone
// touches their list; each connection has a thread of its own. Handlers and certificate are set before Start, so there is no
// lock.
#pragma once

#include "monitor/commonfiles/Network/Protocols/QVHTTPSocket.h"
#include "monitor/commonfiles/Network/QVAdmission.h"

namespace Monitor
{

class CQVHTTPServer : public CQVTCPServer
{
public:
    ~CQVHTTPServer() override; // its owner stops it first
    const char* GetClassName() const override { return "CQVHTTPServer"; }

    void AddWrapper(IHTTPWrapper& handler) { m_handlers.push_back(&handler); } // it must outlive Stop
    void UseTLS(std::string_view pem) { m_certificate = pem; }                 // the certificate and its key

    // Past these caps a new connection takes the place of one that has sent no whole request, or is closed at once, so that
    // nobody can use up the descriptors that the watchdogs need (QVAdmission.h). Set before Start.
    void SetLimits(TAdmissionLimits limits) { m_admission.SetLimits(limits); }

    // The pages of other sites that may read the answers, as their origins ("https://host:port") separated by blanks. None by
    // default, because the answers hold the journal, program paths and camera addresses. Set before Start.
    void SetAllowedOrigins(std::string_view origins);
    bool IsOriginAllowed(std::string_view origin) const;

    [[nodiscard]] bool Start(uint16_t port);
    void Stop();

    // For the connections.
    const CQVVector<IHTTPWrapper*>& GetWrappers() const { return m_handlers; }
    const std::string& GetCertificate() const { return m_certificate; }
    void OnConnectionFinished() const { m_thread.Wake(); }

protected:
    std::shared_ptr<CQVTCPSocket> CreateSocket(const TPeerAddress& peer) override; // always a CQVHTTPSocket

private:
    bool Run();
    void DropConnections(size_t keptAtMost);
    bool Admits(const TPeerAddress& peer);

    CQVVector<IHTTPWrapper*> m_handlers;
    std::string m_certificate;
    std::vector<std::string> m_allowedOrigins;
    CQVAdmission m_admission;
    bool m_refused = false; // the last connection taken from the queue
    CQVThread m_thread{"CQVHTTPServer", [this] { return Run(); }};
};

} // namespace Monitor
