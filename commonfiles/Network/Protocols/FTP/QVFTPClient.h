// A small synchronous FTP client: one session, passive mode, binary transfers. It logs nothing; GetLastError tells why an
// operation failed. Paths use '/', and those that do not begin with it start from the current directory.
//
// One thread uses it at a time, but any thread may call Disconnect, which ends the operation under way. So does a stop of the
// calling CQVThread.
#pragma once

#include "System/Buffer/QVBuffer.h"
#include "System/QVFlowStat.h"
#include "System/QVObject.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class CQVFTPClient : public CQVObject
{
public:
    // Callers write the numbers into their logs.
    enum class Error
    {
        None = 0,
        NotConnected = 1,
        Stopped = 2,
        Unreachable = 3,
        LoginRefused = 4,
        Refused = 5, // the server said no: no such file, no right, no room
        TransferFailed = 6,
        BadName = 7,
        NoMoreFiles = 18
    };

    struct TFindData
    {
        std::string name; // without its directory
        bool isDirectory = false;
        uint64_t size = 0; // both are known only when the server has MLSD
    };

    using FindHandle = std::unique_ptr<std::deque<TFindData>>;

    static constexpr size_t kMaxDownloadSize = 256 * 1024 * 1024;

    CQVFTPClient();
    ~CQVFTPClient() override;

    std::string_view GetClassName() const override { return "CQVFTPClient"; }

    // An empty user logs in as anonymous. True at once when a session is open.
    [[nodiscard]] bool Connect(std::string_view server, uint16_t port, std::string_view user, std::string_view password);
    void Disconnect();
    bool IsConnected() const { return m_connected; }

    bool SetCurrentDirectory(std::string_view path);
    bool CreateDirectory(std::string_view path); // one level
    bool DeleteFile(std::string_view name);
    bool RenameFile(std::string_view oldName, std::string_view newName);
    bool Abort();

    // The last part of the pattern may hold '*' and '?', and is matched without case. The order is the server's.
    std::optional<std::vector<TFindData>> ListFiles(std::string_view pattern);

    // The same, entry by entry. Null on failure, and with Error::NoMoreFiles when nothing matches.
    FindHandle FindFirstFile(std::string_view pattern, TFindData& entry);
    bool FindNextFile(const FindHandle& find, TFindData& entry);
    bool CloseFind(FindHandle& find);

    // True only when the whole file was transferred. A download that fails leaves what it got in the buffer.
    [[nodiscard]] bool Download(std::string_view name, CQVBuffer& content);
    [[nodiscard]] bool Upload(ByteSpan content, std::string_view name);

    Error GetLastError() const { return m_lastError; }

    // After a failure: whether the server could not be reached, was lost or answered 4xx, so that a later attempt may succeed.
    bool IsTemporaryFailure() const;
    CQVFlowStat& GetFlowStat() { return m_flowStat; }

private:
    class Session;

    template <class Operation>
    bool Run(Operation operation);

    std::mutex m_mutex; // held for a whole operation
    std::unique_ptr<Session> m_session;
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_stop{false};
    std::atomic<Error> m_lastError{Error::None};
    std::atomic<long> m_lastReply{0}; // the code of the server's last reply, 0 without one
    CQVFlowStat m_flowStat;
};
