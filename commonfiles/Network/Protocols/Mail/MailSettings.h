// How to reach a mail server, and what can go wrong on the way.
// A value with no thread of its own: whoever holds one keeps it to one thread at a time.
#pragma once

#include <cstdint>
#include <string>

// Any other stored value counts as None.
enum class MailSecurity : int32_t
{
    None = 0,
    StartTls = 1,
    Tls = 2
};

enum class MailError : int32_t
{
    None = 0,
    Connection = 1, // no server set, no connection, or no positive greeting
    Hello = 2,
    Authentication = 3,
    Sender = 4,
    Receiver = 5,
    Data = 6,
    Content = 7,
    Handshake = 8,
    StartTls = 9,
    Certificate = 10 // the server's certificate is not trusted, or names another host
};

struct MailSettings
{
    std::string server;
    uint16_t port = 25;
    bool authRequired = false;
    std::string user;
    std::string password;
    MailSecurity security = MailSecurity::None;
    std::string senderAddress;
    std::string senderName;
};
