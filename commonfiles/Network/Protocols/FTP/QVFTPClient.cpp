/*
 * Runs FTP operations one at a time on a single session and keeps the outcome of the last one.
 * Connect creates the session; later operations go through Run, which holds the mutex, hands them
 * the session and records its error and reply code. Disconnect raises the stop flag that the
 * session polls, then destroys the session.
 */
#include "Network/Protocols/FTP/QVFTPClient.h"

#include "Network/Protocols/FTP/FTPSession.h"
#include "System/IO/QVFindFile.h"

CQVFTPClient::CQVFTPClient() = default;

CQVFTPClient::~CQVFTPClient()
{
    // The session refers to m_stop and m_flowStat, which are declared after m_session and so
    // destroyed before it. It must be gone before the members are.
    Disconnect();
}

bool CQVFTPClient::Connect(std::string_view server, uint16_t port, std::string_view user, std::string_view password)
{
    const std::lock_guard lock(m_mutex);
    if (m_session)
        return true;
    m_stop = false;
    m_flowStat.Reset();

    auto session = std::make_unique<Session>(m_stop, m_flowStat);
    m_lastError = session->Login(server, port, user, password);
    m_lastReply = session->GetLastReply();
    if (m_lastError != Error::None)
        return false;
    m_session = std::move(session);
    m_connected = true;
    return true;
}

void CQVFTPClient::Disconnect()
{
    // Raised before locking, because the operation under way holds the mutex until it sees the
    // flag; locking first would wait for it to end by itself.
    m_stop = true;
    const std::lock_guard lock(m_mutex);
    m_connected = false;
    m_session.reset();
}

template <class Operation>
bool CQVFTPClient::Run(Operation operation)
{
    const std::lock_guard lock(m_mutex);
    m_lastError = m_session ? operation(*m_session) : Error::NotConnected;
    m_lastReply = m_session ? m_session->GetLastReply() : 0;
    return m_lastError == Error::None;
}

bool CQVFTPClient::IsTemporaryFailure() const
{
    constexpr long kTemporary = 4;
    constexpr long kPermanent = 5;
    // 421 gives 4 and 550 gives 5. No reply gives 0, which counts as temporary for a lost
    // connection but not for a refusal.
    const long replyClass = m_lastReply / 100;
    switch (m_lastError)
    {
    case Error::Unreachable:
    case Error::TransferFailed: return replyClass != kPermanent;
    case Error::LoginRefused:
    case Error::Refused: return replyClass == kTemporary;
    default: return false;
    }
}

bool CQVFTPClient::SetCurrentDirectory(std::string_view path)
{
    return Run([&](Session& session) { return session.ChangeDirectory(session.MakeAbsolute(path)); });
}

bool CQVFTPClient::CreateDirectory(std::string_view path)
{
    return Run([&](Session& session) { return session.SendCommands({"MKD " + session.MakeAbsolute(path)}); });
}

bool CQVFTPClient::DeleteFile(std::string_view name)
{
    return Run([&](Session& session) { return session.SendCommands({"DELE " + session.MakeAbsolute(name)}); });
}

bool CQVFTPClient::RenameFile(std::string_view oldName, std::string_view newName)
{
    return Run([&](Session& session) {
        // Both commands go in one list, where libcurl stops at the first one refused, so RNTO is
        // not sent after a failed RNFR.
        return session.SendCommands({"RNFR " + session.MakeAbsolute(oldName), "RNTO " + session.MakeAbsolute(newName)});
    });
}

bool CQVFTPClient::Abort()
{
    return Run([](Session& session) { return session.SendCommands({"ABOR"}); });
}

std::optional<std::vector<CQVFTPClient::TFindData>> CQVFTPClient::ListFiles(std::string_view pattern)
{
    const size_t nameStart = pattern.find_last_of("/\\") + 1;
    const std::string_view namePattern = nameStart == pattern.size() ? "*" : pattern.substr(nameStart);
    std::vector<TFindData> entries;
    if (!Run([&](Session& session) { return session.List(session.MakeAbsolute(pattern.substr(0, nameStart)), entries); }))
        return std::nullopt;
    std::erase_if(entries, [&](const TFindData& entry) { return !MatchesFilePattern(entry.name, namePattern); });
    return entries;
}

CQVFTPClient::FindHandle CQVFTPClient::FindFirstFile(std::string_view pattern, TFindData& entry)
{
    const auto entries = ListFiles(pattern);
    if (!entries)
        return nullptr;
    // The handle owns the whole listing, so later steps ask the server for nothing, though Run
    // still requires a session.
    auto find = std::make_unique<FindHandle::element_type>(entries->begin(), entries->end());
    return FindNextFile(find, entry) ? std::move(find) : nullptr;
}

bool CQVFTPClient::FindNextFile(const FindHandle& find, TFindData& entry)
{
    return Run([&](Session&) {
        if (!find || find->empty())
            return Error::NoMoreFiles;
        entry = std::move(find->front());
        find->pop_front();
        return Error::None;
    });
}

bool CQVFTPClient::CloseFind(FindHandle& find)
{
    return std::exchange(find, nullptr) && IsConnected();
}

bool CQVFTPClient::Download(std::string_view name, CQVBuffer& content)
{
    // The session appends to the buffer, and does not touch it when not connected.
    content.Clear();
    return Run([&](Session& session) { return session.Download(session.MakeAbsolute(name), content); });
}

bool CQVFTPClient::Upload(ByteSpan content, std::string_view name)
{
    return Run([&](Session& session) { return session.Upload(session.MakeAbsolute(name), content); });
}
