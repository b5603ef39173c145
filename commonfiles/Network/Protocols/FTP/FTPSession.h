// One FTP control connection, through libcurl, for CQVFTPClient alone. Every path is absolute. Each call blocks, and ends soon
// after the stop flag rises or the calling thread is asked to stop.
#pragma once

#include "Network/Protocols/FTP/QVFTPClient.h"
#include "System/QVTimeout.h"
#include "platform/Socket.h"

#include <curl/curl.h>
#include <map>

class CQVFTPClient::Session
{
public:
    Session(const std::atomic<bool>& stop, CQVFlowStat& flowStat);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Error Login(std::string_view server, uint16_t port, std::string_view user, std::string_view password);

    // libcurl has no current directory, and may reconnect behind our back, so it is kept here.
    std::string MakeAbsolute(std::string_view path) const;
    Error ChangeDirectory(const std::string& path);

    Error SendCommands(const std::vector<std::string>& commands);
    Error List(const std::string& directory, std::vector<TFindData>& entries);
    Error Download(const std::string& path, CQVBuffer& content);
    Error Upload(const std::string& path, ByteSpan content);

    long GetLastReply() const { return m_lastReply; } // the code of the server's last reply to the last call, 0 without one

private:
    template <class Value>
    void Set(CURLoption option, Value value)
    {
        curl_easy_setopt(m_easy.get(), option, value);
    }

    [[nodiscard]] bool Prepare(std::string_view path);
    Error Perform();
    Error ReadListing(const std::string& directory, const char* command, CQVBuffer& listing);
    bool IsStopping() const;
    void StopWaitingForServer() const;
    bool HasStalled(curl_off_t bytesMoved);

    static size_t OnData(char* data, size_t size, size_t count, Session* session);
    static size_t OnReply(char* data, size_t size, size_t count, Session* session);
    static size_t OnUploadData(char* data, size_t size, size_t count, Session* session);
    static int OnProgress(Session* session, curl_off_t, curl_off_t, curl_off_t, curl_off_t);
    static curl_socket_t OnOpenSocket(Session* session, curlsocktype, curl_sockaddr*);
    static int OnCloseSocket(Session* session, curl_socket_t descriptor);

    const std::atomic<bool>& m_stop;
    CQVFlowStat& m_flowStat;
    std::string m_origin;
    std::string m_user;
    std::string m_password;
    std::string m_directory;
    bool m_hasMachineListing = true;
    CQVBuffer* m_incoming = nullptr;
    ByteSpan m_outgoing;
    curl_off_t m_bytesMoved = 0; // of the transfer and of the server's replies, as the limit of no progress counts them
    curl_off_t m_replyBytes = 0; // of this call
    CQVTimeout m_stall;
    long m_lastReply = 0;

    std::map<curl_socket_t, platform::Socket> m_sockets; // outlives the handles, which close them
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> m_multi{nullptr, curl_multi_cleanup};
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> m_easy{nullptr, curl_easy_cleanup};
};
