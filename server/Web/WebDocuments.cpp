#include "Web/WebDocuments.h"

#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/NativeText.h"
#include "System/Text/NetworkText.h"
#include "System/Text/Text.h"

#include <algorithm>

namespace
{

class Lines
{
public:
    void Add(size_t tabs, const std::string& line) { m_text += std::string(tabs, '\t') + line + "\r\n"; }
    const std::string& GetText() const { return m_text; }

private:
    std::string m_text;
};

std::string MakeHttpUrl(const TWebAddress& address, const std::string& script, CQVGUID guid)
{
    return "http://" + address.host + ":" + std::to_string(address.httpPort) + "/" + script + "?guid=" + guid.ToString();
}

std::string MakeRtspUrl(const TWebAddress& address, CQVGUID guid, const std::string& credentials = {})
{
    return "rtsp://" + credentials + address.host + ":" + std::to_string(address.rtspPort) + "/stream?guid=" + guid.ToString();
}

std::string Attribute(std::string_view name, std::string_view value)
{
    return std::string(name) + "=\"" + EscapeXmlAttribute(value) + "\"";
}

} // namespace

std::string ToOneLine(std::string_view text)
{
    std::string line(text);
    std::ranges::replace_if(
        line, [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return line;
}

std::string MakeAppletPage(std::string_view pageTemplate, const TWebAddress& address)
{
    const CQVDico* dictionary = FindModule<CQVDico>(CQVDico::kModuleName);
    std::string page = ReplaceAll(pageTemplate, "__NAME__", EscapeXmlAttribute(GetApp() ? GetApp()->GetName() : ""));
    page = ReplaceAll(page, "__ADDRESS__", EscapeXmlAttribute(address.host));
    // A client would try the mobile port in vain while that server is off.
    page = ReplaceAll(page, "__PORT__", address.mobilePort != 0 ? std::to_string(address.mobilePort) : std::string());
    return ReplaceAll(page, "__LNG__", dictionary ? dictionary->GetLanguageCode() : "FR");
}

std::string_view GetStateWord(FluxState state)
{
    switch (state)
    {
    case FluxState::Receiving: return "receiving";
    case FluxState::Connecting: return "connecting";
    case FluxState::Disconnected: break;
    }
    return "disconnected";
}

std::string MakeTextStreamList(std::span<const TListedStream> streams, const TWebAddress& address)
{
    Lines lines;
    for (size_t number = 0; number < streams.size(); ++number)
    {
        const auto& [guid, name, state, fault, storage] = streams[number];
        const std::string key = "stream." + std::to_string(number);
        lines.Add(0, key + ".video.name=" + name);
        lines.Add(0, key + ".video.guid=" + guid.ToString());
        if (!state.empty())
            lines.Add(0, key + ".video.state=" + state);
        if (!fault.empty())
            lines.Add(0, key + ".video.fault=" + ToOneLine(fault));
        if (!storage.empty())
            lines.Add(0, key + ".video.storage=" + ToOneLine(storage));
        lines.Add(0, key + ".http.image.uri=" + MakeHttpUrl(address, "image.cgi", guid));
        lines.Add(0, key + ".http.video.uri=" + MakeHttpUrl(address, "video.cgi", guid));
        if (address.rtspActive)
            lines.Add(0, key + ".rtsp.uri=" + MakeRtspUrl(address, guid));
    }
    return lines.GetText();
}

std::string MakeXmlStreamList(std::span<const TListedStream> streams, const TWebAddress& address)
{
    Lines lines;
    lines.Add(0, R"(<?xml version="1.0" encoding="UTF-8"?>)");
    lines.Add(0, "<streams>");
    for (const auto& [guid, name, state, fault, storage] : streams)
    {
        lines.Add(1, "<stream>");
        lines.Add(2, "<video " + Attribute("guid", guid.ToString()) + ">");
        lines.Add(3, "<name>" + EscapeXmlText(name) + "</name>");
        if (!state.empty())
            lines.Add(3, "<state>" + EscapeXmlText(state) + "</state>");
        if (!fault.empty())
            lines.Add(3, "<fault>" + EscapeXmlText(ToOneLine(fault)) + "</fault>");
        if (!storage.empty())
            lines.Add(3, "<storage>" + EscapeXmlText(ToOneLine(storage)) + "</storage>");
        if (address.rtspActive)
            lines.Add(3, "<rtsp>" + EscapeXmlText(MakeRtspUrl(address, guid)) + "</rtsp>");
        lines.Add(3, "<http>");
        lines.Add(4, "<image>" + EscapeXmlText(MakeHttpUrl(address, "image.cgi", guid)) + "</image>");
        lines.Add(4, "<video>" + EscapeXmlText(MakeHttpUrl(address, "video.cgi", guid)) + "</video>");
        lines.Add(3, "</http>");
        lines.Add(2, "</video>");
        lines.Add(1, "</stream>");
    }
    lines.Add(0, "</streams>");
    return TextToUtf8(lines.GetText());
}

std::string MakeVlcPage(const TVlcPage& page, const TWebAddress& address)
{
    constexpr std::pair<std::string_view, std::string_view> kPlayerOptions[] = {
        {"loop", "true"}, {"autoplay", "true"}, {"controls", "false"}, {"windowless", "false"}, {"allowfullscreen", "false"}};

    const std::string credentials = page.user.empty() ? "" : UrlEncode(page.user) + ":" + UrlEncode(page.password) + "@";
    const std::string target = MakeRtspUrl(address, page.guid, credentials) + "&connection=" + UrlEncode(page.connection);
    const std::string width = Attribute("width", page.width);
    const std::string height = Attribute("height", page.height);

    Lines lines;
    lines.Add(0, "<html>");
    lines.Add(1, "<head>");
    lines.Add(2, "<title>VLC</title>");
    lines.Add(1, "</head>");
    lines.Add(1, "<body>");
    lines.Add(2, R"(<div align="center">)");
    lines.Add(3, "<object " + width + " " + height +
                     R"( classid="clsid:9BE31822-FDAD-461B-AD51-BE1D1C159921")"
                     R"( codebase="https://download.videolan.org/pub/videolan/vlc/last/win32/axvlc.cab")"
                     R"( id="Object1" name="vlc" class="vlc" type="application/x-vlc-plugin">)");
    lines.Add(4, R"(<param name="target" )" + Attribute("value", target) + "/>");
    for (const auto& [name, value] : kPlayerOptions)
        lines.Add(4, "<param " + Attribute("name", name) + " " + Attribute("value", value) + "/>");
    lines.Add(4, "<embed");
    lines.Add(5, R"(type="application/x-vlc-plugin")");
    lines.Add(5, R"(pluginspage="https://www.videolan.org")");
    lines.Add(5, R"(version="VideoLAN.VLCPlugin.2")");
    lines.Add(5, Attribute("target", target));
    lines.Add(5, width);
    lines.Add(5, height);
    for (const auto& [name, value] : kPlayerOptions)
        lines.Add(5, Attribute(name, value));
    lines.Add(5, R"(id="vlc">)");
    lines.Add(4, "</embed>");
    lines.Add(3, "</object>");
    lines.Add(2, "</div>");
    lines.Add(1, "</body>");
    lines.Add(0, "</html>");
    return lines.GetText();
}
