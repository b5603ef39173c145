// A pipe on which each client leaves one message and is then dropped. Clients are served side by side and have 5 s each, so a
// silent one holds nobody up. The application object owns it, and only its pipe thread calls it while the service runs.
#pragma once

#include "monitor/commonfiles/System/IO/QVPipe.h"
#include "monitor/commonfiles/System/Thread/QVThread.h"

namespace Monitor
{

class CQVPipeServer : public CQVObject
{
public:
    void Open(const std::string& name); // on failure this pipe stays unserved
    void Close();

    // One pass, on `thread`, which is told what to wake on. Answers whether a whole message was handled.
    bool Serve(CQVThread& thread);

protected:
    struct TClient
    {
        std::unique_ptr<CQVPipeConnection> connection;
        CQVTimeout limit;
        std::optional<std::string> firstPart; // for a message that is read in two
    };

    // Reads what has come. Once the message is whole, acts on it and answers true.
    virtual bool TakeMessage(TClient& client) = 0;

private:
    CQVPipe m_pipe;
    CQVList<TClient> m_clients;
};

} // namespace Monitor
