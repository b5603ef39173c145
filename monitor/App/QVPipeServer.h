// A pipe on which each client leaves one message and is then dropped. Clients are served side by side and have 5 s each, so a
// silent one holds nobody up. Who is let in when many connect follows the rule of every listener (platform/Admission.h), a user
// standing for an address: a flood of one user makes room from its own connections, and the client of another user that takes
// its time over its message keeps its place. The application object owns it, and only its pipe thread calls it while the
// service runs.
#pragma once

#include "monitor/commonfiles/System/IO/QVPipe.h"
#include "monitor/commonfiles/System/Thread/QVThread.h"
#include "platform/Admission.h"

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
        std::string group;                    // its user, as the rule's address group
        int64_t quietSinceMs = 0;             // its last bytes, or its connection
        uint64_t receivedCount = 0;           // as of then
    };

    // Reads what has come. Once the message is whole, acts on it and answers true.
    virtual bool TakeMessage(TClient& client) = 0;

private:
    static constexpr size_t kMostClients = 64;
    static constexpr size_t kMostClientsOfOneUser = 32;

    void Admit(std::unique_ptr<CQVPipeConnection> connection);

    std::string m_name;
    CQVPipe m_pipe;
    CQVList<TClient> m_clients;
    platform::AdmissionRule m_admission{{.connections = kMostClients, .perAddress = kMostClientsOfOneUser},
                                        platform::PeerProof::Login};
};

} // namespace Monitor
