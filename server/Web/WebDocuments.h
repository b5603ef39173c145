// The texts that the web front answers with. Pure functions; whatever came from a request is escaped here. Any thread.
#pragma once

#include "Bubble/QVFluxBasic.h"
#include "System/QVGUID.h"

#include <span>
#include <string>

// How a client reaches this server.
struct TWebAddress
{
    std::string host;
    uint16_t httpPort = 0;
    uint16_t rtspPort = 0;
    bool rtspActive = false;
    uint16_t mobilePort = 0; // 0 while the mobile server is off
};

struct TListedStream
{
    CQVGUID guid;
    std::string name;
    std::string state = {};   // "receiving", "connecting" or "disconnected"; listed when not empty
    std::string fault = {};   // why it receives nothing, in the current language; listed when not empty
    std::string storage = {}; // why its recording cannot be written, in the current language; listed when not empty
};

// A text from a device, such as the words of its status line, with its line breaks turned into blanks.
std::string ToOneLine(std::string_view text);

// The word that the lists give for a state.
std::string_view GetStateWord(FluxState state);

struct TVlcPage
{
    CQVGUID guid;
    std::string connection;
    std::string width;
    std::string height;
    std::string user; // with an empty name the page holds no credentials, and the player asks for them
    std::string password;
};

std::string MakeAppletPage(std::string_view pageTemplate, const TWebAddress& address);
std::string MakeTextStreamList(std::span<const TListedStream> streams, const TWebAddress& address);
std::string MakeXmlStreamList(std::span<const TListedStream> streams, const TWebAddress& address); // UTF-8
std::string MakeVlcPage(const TVlcPage& page, const TWebAddress& address);
