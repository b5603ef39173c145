/*
 * Streams Pelco cameras over RTSP, with an optional SOAP request beforehand that saves the encoder
 * settings of both streams. Connect puts a stream into the Prelude phase, where Process sends the
 * document once and waits for the reply before the base class goes on from Start. Streams with
 * default parameters, and those other than the first, go straight to Start. The device side
 * creates the streams and, in ValidateSettings, turns default parameters on.
 */
#include "Periphs/Drivers/Pelco/QVPeriphPelco.h"

#include "System/Log.h"

namespace
{

constexpr uint16_t kRtspPort = 554;
constexpr std::string_view kControlPath = "/control/StreamConfiguration-1";

std::string StreamBlock(int id, const std::string& settings)
{
    return "<streamIDSettings><stream><type>video</type><id>" + std::to_string(id) + "</id></stream><settings>" + settings +
           "</settings></streamIDSettings>";
}

} // namespace

CQVVideoPelco::CQVVideoPelco() : WithDevicePaths(RtspTransport::Interleaved, true)
{
    SetPort(kRtspPort);
}

// Declared UTF-16 as the camera expects, though every byte is one character.
std::string CQVVideoPelco::BuildSettingsDocument() const
{
    std::string document = R"(<?xml version="1.0" encoding="utf-16"?>)"
                           R"(<s:Envelope s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/")"
                           R"( xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">)"
                           "<s:Header><evHeader><userID>0</userID><UCN>";
    document.append(kClientId).append("</UCN></evHeader></s:Header><s:Body><u:SaveAllSettings xmlns:u=\"");
    document.append(kServiceUrn).append("\"><streamType>video</streamType><streamSettingsList>");
    document += StreamBlock(0, GetPaths().GetStreamSettingsXml(GetSettings()));
    // The camera counts streams from 0 here, while the stream ids of this driver start at 1. The
    // second block is left out when there are no second settings.
    if (const TVideoSettings* second = GetSecondSettings())
        document += StreamBlock(1, GetPaths().GetStreamSettingsXml(*second));
    return document + "</streamSettingsList></u:SaveAllSettings></s:Body></s:Envelope>";
}

bool CQVVideoPelco::Connect()
{
    if (!WithDevicePaths::Connect())
        return false;
    // Cleared on each connection, so that a reconnect sends the document again.
    m_settingsSent = false;
    SetPhase(Phase::Prelude);
    return true;
}

// Only the first stream sends the document, which carries the second stream's settings too.
bool CQVVideoPelco::Process()
{
    if (GetPhase() != Phase::Prelude)
        return WithDevicePaths::Process();
    if (!m_settingsSent)
    {
        if (GetPeriph()->UsesDefaultParameters() || GetStreamId() != 1)
        {
            SetPhase(Phase::Start);
            return true;
        }
        // Remembered, so that later calls in this phase only read the reply. After a successful
        // send, the first read follows in the same call.
        m_settingsSent = SendStreamSettings();
        if (!m_settingsSent)
        {
            Fail("the camera's settings service cannot be reached");
            return true;
        }
    }
    // An unfinished or failed reply gives false, so neither moves the stream on to Start.
    if (ReadSettingsReply())
        SetPhase(Phase::Start);
    return true;
}

bool CQVVideoPelco::SendStreamSettings()
{
    DeviceHttpClient& client = GetHttpClient();
    client.Disconnect();
    if (!client.ConnectToDevice())
        return false;
    const std::string document = BuildSettingsDocument();
    const std::string action = "SOAPAction: \"" + std::string(kServiceUrn) + "#SaveAllSettings\"\r\n";
    // Emptied before sending, so that nothing left from an earlier reply is read as part of this
    // one.
    m_reply.Clear();
    // The length is announced ahead of the text, so the document must be complete and unchanged
    // from here on.
    return client.SendPost(kControlPath, "text/xml; charset=utf-8", document.size(), action) && client.SendText(document);
}

// Whatever its status: the camera's answer is not acted on.
bool CQVVideoPelco::ReadSettingsReply()
{
    DeviceHttpClient& client = GetHttpClient();
    client.GetSocket().ReceiveWaiting();
    if (client.ReadResponse(m_reply))
        return true;
    if (client.HasError())
        Fail("the camera's settings reply was cut short");
    return false;
}

void CQVPeriphPelco::ValidateSettings()
{
    if (!UsesDefaultParameters())
    {
        QV_INFO("device", "%s keeps its own encoder settings: the settings that its camera takes are not known",
                GetLabel().c_str());
        // Set before the base validates, which then sees the final value. As the flag stays on,
        // the message is not repeated at the next validation.
        SetDefaultParameters(true);
    }
    CQVPeriphVendorModel::ValidateSettings();
}

CQVVideoBasic* CQVPeriphPelco::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    auto video = std::make_unique<CQVVideoPelco>();
    // List 0 gets id 1 and list 1 gets id 2; Process relies on this when it lets only id 1 send
    // the settings.
    video->SetStreamId(listIndex + 1);
    return Attach(std::move(video), listIndex);
}
