#include "Periphs/Audio/QVAudioSpeakerHTTP.h"

#include "System/Log.h"
#include "System/Text/Format.h"

CQVAudioSpeakerHTTP::CQVAudioSpeakerHTTP(bool checkReplies)
    : m_checkReplies(checkReplies), m_requests(
                                        m_client, [this](int index) { return GetConfigRequest(index); },
                                        [](int, const CQVBuffer& reply) { return IsSuccessReply(reply); })
{
    WakeOn(m_client.GetWakeSource());
}

bool CQVAudioSpeakerHTTP::Connect()
{
    if (!GetPeriph())
        return false;
    m_client.Configure(*GetPeriph());
    m_requests.Start(m_checkReplies);
    m_feed.Open(GetDistributor(), GetThread());
    m_feed.SetCodec(GetSettings().codec, GetSettings().bitRate);
    m_state = State::Configuring;
    return true;
}

bool CQVAudioSpeakerHTTP::Disconnect()
{
    m_feed.Close();
    if (m_client.IsConnected())
        m_client.Disconnect();
    return true;
}

bool CQVAudioSpeakerHTTP::Process()
{
    if (m_state == State::Configuring)
        Configure();
    if (m_state == State::Silent)
    {
        RestartTimeout();
        if (m_feed.HasNext())
            m_state = State::Opening;
    }
    if (m_state == State::Opening)
        OpenTalk();
    const bool active = m_state == State::Talking && Talk();
    m_client.TransferFlowStat(GetFlowStat());
    return active;
}

void CQVAudioSpeakerHTTP::Configure()
{
    const ConfigRequestSeries::Progress progress = m_requests.Step();
    if (progress == ConfigRequestSeries::Progress::Done)
        m_state = State::Opening;
    else if (progress == ConfigRequestSeries::Progress::Failed)
        Fail("configuration request not accepted");
}

void CQVAudioSpeakerHTTP::OpenTalk()
{
    if (!m_client.ConnectToDevice(GetPort()))
        return Fail("no connection");
    SetConnected(true);
    if (const std::optional<TOpenRequest> request = GetOpenRequest())
        m_client.SendHeader(request->method, request->path, request->contentType, request->declaredLength);
    RestartSilence();
    m_reply.Clear();
    m_state = State::Talking;
}

bool CQVAudioSpeakerHTTP::Talk()
{
    return (m_checkReplies && CheckReply()) || SendNextBlock();
}

bool CQVAudioSpeakerHTTP::CheckReply()
{
    if (m_client.GetAvailable() == 0 || !m_client.ReadResponse(m_reply))
        return false;
    if (m_client.AcceptChallenge(m_reply))
        Reopen();
    else if (!IsSuccessReply(m_reply))
        Fail("http status " + FormatInt32(CQVHTTPClient::GetStatusCode(m_reply)));
    return true;
}

bool CQVAudioSpeakerHTTP::SendNextBlock()
{
    RestartTimeout();
    const std::optional<TalkBackFeed::Block> block = m_feed.Read();
    if (!block)
    {
        if (m_silence.IsExpired())
        {
            m_client.Disconnect();
            m_client.ForgetChallenges();
            m_state = State::Silent;
        }
        return false;
    }

    RestartSilence();
    if (!block->samples.empty())
        SendChunk(block->samples);

    // A device that challenges may hang up at once: its reply is still to be read.
    if (m_client.HasError() && !(m_checkReplies && CheckReply() && m_state != State::Talking))
        Fail("connection closed by the device");
    return true;
}

// The refused request's body has no end, so its connection cannot carry another request.
void CQVAudioSpeakerHTTP::Reopen()
{
    m_client.Disconnect();
    m_state = State::Opening;
}

void CQVAudioSpeakerHTTP::Fail(std::string_view reason)
{
    if (!IsStopRequested())
        QV_WARNING("stream", "stream %s failed : %.*s", GetLabel().c_str(), QV_TEXT(reason));
    CQVAudioSpeakerHTTP::Disconnect();
    SetConnected(false);
    m_state = State::Failed;
    EndConnection();
}
