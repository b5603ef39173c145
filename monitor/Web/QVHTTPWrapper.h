// The monitor's HTTP interface: the two status documents, the journal and the files of "www". It has no login, answers GET only,
// and closes each connection after one request. The monitor runs as root, so it reads nothing outside "www" and the journal and
// follows no symbolic link. The application object owns it; it has no state, and runs on the connections' threads.
#pragma once

#include "monitor/commonfiles/Network/Protocols/QVHTTPSocket.h"

namespace Monitor
{

class CQVApp;
class CQVObserver;

class CQVHTTPWrapper : public CQVObject, public IHTTPWrapper
{
public:
    CQVHTTPWrapper(CQVApp& application, CQVObserver& observer) : m_application(application), m_observer(observer) {}
    const char* GetClassName() const override { return "CQVHTTPWrapper"; }

    HTTPAnswer OnRequest(CQVHTTPSocket& connection, const THTTPRequest& request) override;
    bool TakesMethod(HTTPMethod method) const override { return method == HTTPMethod::Get; }

private:
    struct TPage
    {
        std::string contentType;
        std::string content;
    };

    std::optional<TPage> GetPage(const std::string& target) const;
    std::optional<TPage> GetJournalPage(int32_t days) const;
    std::optional<TPage> GetStaticFile(const std::string& target) const;

    CQVApp& m_application;
    CQVObserver& m_observer;
};

} // namespace Monitor
