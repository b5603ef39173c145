#include "Network/Protocols/FTP/FTPSession.h"

#include "Network/QVSocket.h"
#include "System/Log.h"
#include "System/Text/Format.h"
#include "System/Text/NetworkText.h"
#include "System/Text/Text.h"
#include "System/Thread/QVThread.h"
#include "platform/NativeString.h"

#include <algorithm>

using Error = CQVFTPClient::Error;
using TFindData = CQVFTPClient::TFindData;

namespace
{

constexpr long kPatienceSeconds = 30;
// libcurl counts in its connection phase the login's replies and those that come before a data connection, each of them within
// the patience for one reply, and a connection that makes no progress at all, its connect among them, gives up at the limit of
// no progress (HasStalled). This only bounds a server that trickles its replies.
constexpr long kConnectionPhaseSeconds = 10 * kPatienceSeconds;
constexpr int kStopCheckMs = 50;
constexpr long kUnknownCommand = 500;
constexpr long kNotImplemented = 502;

// A line end in a name would begin a command of its own.
bool IsSafe(std::string_view text)
{
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

Error ToError(CURLcode code)
{
    switch (code)
    {
    case CURLE_OK: return Error::None;
    case CURLE_COULDNT_CONNECT:
    case CURLE_WEIRD_SERVER_REPLY: return Error::Unreachable;
    case CURLE_LOGIN_DENIED: return Error::LoginRefused;
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_ACCESS_DENIED:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_DISK_FULL:
    case CURLE_FTP_COULDNT_RETR_FILE:
    case CURLE_UPLOAD_FAILED: return Error::Refused;
    default: return Error::TransferFailed;
    }
}

// "type=file;size=12; name", where the types "cdir" and "pdir" stand for the directory itself and its parent.
std::optional<TFindData> ParseMachineEntry(std::string_view line)
{
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return std::nullopt;
    TFindData entry{std::string(line.substr(blank + 1))};
    for (const std::string& fact : SplitString(MakeLowerLatin1(line.substr(0, blank)), ";"))
    {
        if (fact == "type=cdir" || fact == "type=pdir")
            return std::nullopt;
        entry.isDirectory = entry.isDirectory || fact == "type=dir";
        if (fact.starts_with("size="))
            entry.size = ParseUInt64(fact.substr(fact.find('=') + 1));
    }
    return entry;
}

} // namespace

CQVFTPClient::Session::Session(const std::atomic<bool>& stop, CQVFlowStat& flowStat) : m_stop(stop), m_flowStat(flowStat)
{
    static const CURLcode initialised = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (initialised != CURLE_OK)
        return;
    m_multi.reset(curl_multi_init());
    m_easy.reset(curl_easy_init());
}

CQVFTPClient::Session::~Session()
{
    StopWaitingForServer();
}

// libcurl blocks for the answer to its QUIT and for the one that ends a transfer, which a silent server never sends.
void CQVFTPClient::Session::StopWaitingForServer() const
{
    for (const auto& [descriptor, socket] : m_sockets)
        socket.StopReceiving();
}

bool CQVFTPClient::Session::IsStopping() const
{
    return m_stop || CQVThread::IsCurrentStopRequested();
}

Error CQVFTPClient::Session::Login(std::string_view server, uint16_t port, std::string_view user, std::string_view password)
{
    const auto address = platform::ResolveHost(server, [this] { return IsStopping(); });
    if (!m_multi || !m_easy || !address || *address == platform::kAnyAddress)
        return IsStopping() ? Error::Stopped : Error::Unreachable;
    if (!IsSafe(user) || !IsSafe(password))
        return Error::BadName;
    m_origin = "ftp://" + platform::FormatAddress(*address) + (port ? ":" + FormatUInt16(port) : "");
    m_user = user.empty() ? "anonymous" : user;
    m_password = password;

    const Error error = SendCommands({});
    const char* home = nullptr;
    curl_easy_getinfo(m_easy.get(), CURLINFO_FTP_ENTRY_PATH, &home);
    m_directory = error == Error::None && home && home[0] == '/' ? home : "/";
    return error;
}

std::string CQVFTPClient::Session::MakeAbsolute(std::string_view path) const
{
    const std::string slashed = ReplaceAll(path, "\\", "/");
    return slashed.starts_with('/') ? slashed : platform::JoinPath(m_directory, slashed);
}

Error CQVFTPClient::Session::ChangeDirectory(const std::string& path)
{
    const Error error = SendCommands({"CWD " + path});
    if (error == Error::None)
        m_directory = path;
    return error;
}

Error CQVFTPClient::Session::SendCommands(const std::vector<std::string>& commands)
{
    if (!std::ranges::all_of(commands, IsSafe) || !Prepare("/"))
        return Error::BadName;
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> list(nullptr, curl_slist_free_all);
    for (const std::string& command : commands)
        list.reset(curl_slist_append(list.release(), command.c_str()));
    Set(CURLOPT_QUOTE, list.get());
    Set(CURLOPT_NOBODY, 1L);
    return Perform();
}

Error CQVFTPClient::Session::List(const std::string& directory, std::vector<TFindData>& entries)
{
    CQVBuffer listing;
    Error error = Error::None;
    if (m_hasMachineListing)
    {
        error = ReadListing(directory, "MLSD", listing);
        long reply = 0;
        curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &reply);
        m_hasMachineListing = reply != kUnknownCommand && reply != kNotImplemented;
    }
    if (!m_hasMachineListing)
    {
        error = ReadListing(directory, "NLST", listing);
        if (error == Error::Refused) // how some servers say that a directory is empty
            error = SendCommands({"CWD " + directory});
    }

    for (const std::string& line : SplitString(listing.GetText(), "\r\n"))
    {
        auto entry = m_hasMachineListing ? ParseMachineEntry(line) : TFindData{line};
        if (!entry)
            continue;
        entry->name.erase(0, entry->name.find_last_of("/\\") + 1);
        if (!entry->name.empty() && entry->name != "." && entry->name != "..")
            entries.push_back(std::move(*entry));
    }
    return error;
}

Error CQVFTPClient::Session::ReadListing(const std::string& directory, const char* command, CQVBuffer& listing)
{
    if (!Prepare(platform::JoinPath(directory, "")))
        return Error::BadName;
    Set(CURLOPT_CUSTOMREQUEST, command);
    m_incoming = &listing;
    return Perform();
}

Error CQVFTPClient::Session::Download(const std::string& path, CQVBuffer& content)
{
    if (path.ends_with('/') || !Prepare(path))
        return Error::BadName;
    m_incoming = &content;
    return Perform();
}

Error CQVFTPClient::Session::Upload(const std::string& path, ByteSpan content)
{
    if (path.ends_with('/') || !Prepare(path))
        return Error::BadName;
    Set(CURLOPT_UPLOAD, 1L);
    Set(CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(content.size()));
    m_outgoing = content;
    return Perform();
}

bool CQVFTPClient::Session::Prepare(std::string_view path)
{
    if (!IsSafe(path))
        return false;
    m_incoming = nullptr;
    m_outgoing = {};
    m_bytesMoved = 0;
    m_replyBytes = 0;
    m_stall.Start(CQVSocket::kUploadSendStallMs);

    curl_easy_reset(m_easy.get());
    // The slash that makes a path absolute must be escaped; libcurl tells a directory by a last one that is not.
    const std::string url = m_origin + "/%2f" + ReplaceAll(UrlEncode(path.substr(1)), "%2f", "/") + (path == "/" ? "/" : "");
    Set(CURLOPT_URL, url.c_str());
    Set(CURLOPT_PATH_AS_IS, 1L);
    Set(CURLOPT_USERNAME, m_user.c_str());
    Set(CURLOPT_PASSWORD, m_password.c_str());
    Set(CURLOPT_PROXY, "");
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_FTP_USE_EPSV, 0L);
    Set(CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    Set(CURLOPT_CONNECTTIMEOUT, kConnectionPhaseSeconds);
    Set(CURLOPT_SERVER_RESPONSE_TIMEOUT, kPatienceSeconds);
    Set(CURLOPT_LOW_SPEED_TIME, kPatienceSeconds);
    Set(CURLOPT_LOW_SPEED_LIMIT, 1L);

    Set(CURLOPT_WRITEFUNCTION, OnData);
    Set(CURLOPT_HEADERFUNCTION, OnReply);
    Set(CURLOPT_READFUNCTION, OnUploadData);
    Set(CURLOPT_XFERINFOFUNCTION, OnProgress);
    Set(CURLOPT_NOPROGRESS, 0L);
    Set(CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
    Set(CURLOPT_CLOSESOCKETFUNCTION, OnCloseSocket);
    for (CURLoption option : {CURLOPT_WRITEDATA, CURLOPT_HEADERDATA, CURLOPT_READDATA, CURLOPT_XFERINFODATA,
                              CURLOPT_OPENSOCKETDATA, CURLOPT_CLOSESOCKETDATA})
        Set(option, this);
    return true;
}

Error CQVFTPClient::Session::Perform()
{
    curl_multi_add_handle(m_multi.get(), m_easy.get());
    int running = 1;
    while (!IsStopping() && curl_multi_perform(m_multi.get(), &running) == CURLM_OK && running > 0)
        curl_multi_poll(m_multi.get(), nullptr, 0, kStopCheckMs, nullptr);

    int queued = 0;
    const CURLMsg* outcome = curl_multi_info_read(m_multi.get(), &queued);
    const Error error = outcome ? ToError(outcome->data.result) : Error::TransferFailed;
    m_lastReply = 0;
    curl_easy_getinfo(m_easy.get(), CURLINFO_RESPONSE_CODE, &m_lastReply);
    if (!outcome)
        StopWaitingForServer();
    curl_multi_remove_handle(m_multi.get(), m_easy.get());
    return error != Error::None && IsStopping() ? Error::Stopped : error;
}

size_t CQVFTPClient::Session::OnData(char* data, size_t size, size_t count, Session* session)
{
    const ByteSpan bytes = AsBytes({data, size * count});
    if (!session->m_incoming)
        return bytes.size();
    if (session->m_incoming->GetSize() + bytes.size() > kMaxDownloadSize)
        return 0;
    session->m_incoming->Append(bytes);
    session->m_flowStat.AddReceived(bytes.size());
    return bytes.size();
}

// libcurl hands over each line of the server's replies here.
size_t CQVFTPClient::Session::OnReply(char*, size_t size, size_t count, Session* session)
{
    session->m_replyBytes += static_cast<curl_off_t>(size * count);
    return size * count;
}

size_t CQVFTPClient::Session::OnUploadData(char* data, size_t size, size_t count, Session* session)
{
    const size_t taken = std::min(size * count, session->m_outgoing.size());
    std::copy_n(session->m_outgoing.begin(), taken, data);
    session->m_outgoing = session->m_outgoing.subspan(taken);
    session->m_flowStat.AddSent(taken);
    return taken;
}

int CQVFTPClient::Session::OnProgress(Session* session, curl_off_t, curl_off_t received, curl_off_t, curl_off_t sent)
{
    if (!session->IsStopping())
        return session->HasStalled(received + sent + session->m_replyBytes) ? 1 : 0;
    session->StopWaitingForServer();
    return 1;
}

// A call's limit of no progress, counted on the platform's ticks as a socket's send time-out is; libcurl's own low-speed
// limit, in real time, stays behind it. Each reply of the server is progress, as each block of the transfer is: a server that
// takes its time over every reply of a login, each within the patience for one reply, is not stalled.
bool CQVFTPClient::Session::HasStalled(curl_off_t bytesMoved)
{
    if (bytesMoved != m_bytesMoved)
    {
        m_bytesMoved = bytesMoved;
        m_stall.Start(CQVSocket::kUploadSendStallMs);
        return false;
    }
    if (!m_stall.IsExpired())
        return false;
    QV_WARNING("ftp", "transfer with %s timed out after %u ms", m_origin.c_str(), CQVSocket::kUploadSendStallMs);
    return true;
}

curl_socket_t CQVFTPClient::Session::OnOpenSocket(Session* session, curlsocktype, curl_sockaddr*)
{
    platform::Socket socket = platform::Socket::Tcp();
    const int descriptor = socket.GetDescriptor();
    if (socket.IsOpen())
        session->m_sockets.emplace(descriptor, std::move(socket));
    return descriptor;
}

int CQVFTPClient::Session::OnCloseSocket(Session* session, curl_socket_t descriptor)
{
    session->m_sockets.erase(descriptor);
    return 0;
}
