// The monitor's HTTP interface: the two status documents, the journal and the files of "www". It has no login, answers GET only,
// and closes each connection after one request. The monitor runs as root, so it reads nothing outside "www" and the journal and
// follows no symbolic link. The application object owns it; it has no state, and runs on the connections' threads.
#pragma once

#include "monitor/commonfiles/Network/Protocols/QVHTTPSocket.h"
#include "platform/File.h"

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
    // The content is `before`, the range of `file` when it is open, then `after`; a file is sent as it is read.
    struct TPage
    {
        std::string contentType;
        std::string before;
        platform::File file;
        int64_t offset = 0;
        int64_t length = 0;
        std::string after;
    };

    std::optional<TPage> GetPage(const std::string& target) const;
    std::optional<TPage> GetJournalPage(int32_t days) const;
    std::optional<TPage> GetStaticFile(const std::string& target) const;

    CQVApp& m_application;
    CQVObserver& m_observer;
};

} // namespace Monitor
