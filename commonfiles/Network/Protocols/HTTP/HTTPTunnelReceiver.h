// What the web server needs of the RTSP server: somebody to take the connections that carry RTSP over HTTP.
// The web server calls it on its own thread.
#pragma once

#include <memory>
#include <string_view>

class CQVSocket;

class HTTPTunnelReceiver
{
public:
    // On the web server's thread. The request header has been taken from the connection, which goes on receiving; `method` is
    // "GET" or "POST". The receiver owns the connection from here on, and refuses it by dropping it and answering false.
    virtual bool AcceptTunnel(std::unique_ptr<CQVSocket> connection, std::string_view method, std::string_view url,
                              std::string_view headers) = 0;

protected:
    ~HTTPTunnelReceiver() = default;
};
