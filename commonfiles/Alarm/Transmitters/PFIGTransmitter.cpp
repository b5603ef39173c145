#include "Alarm/Transmitters/PFIGTransmitter.h"

#include "System/Config/Setup.h"
#include "System/Encoding.h"
#include "System/Log.h"
#include "System/NativeText.h"
#include "System/QVTime.h"
#include "System/Text/DateText.h"
#include "System/Text/Format.h"
#include "System/Text/NetworkText.h"
#include "System/Text/Text.h"

#include <charconv>

namespace
{

constexpr size_t kLengthDigits = 4;

// An answer that does not begin with a length is taken as it comes, but for one that opens an element, such as "<ack>1</ack>":
// that one is whole once an element closes, so that an acknowledgement that comes in two pieces is not judged on its first.
bool IsComplete(std::string_view answer)
{
    if (answer.size() < kLengthDigits)
        return false;
    size_t length = 0;
    if (std::from_chars(answer.data(), answer.data() + kLengthDigits, length, 16).ec == std::errc())
        return answer.size() >= kLengthDigits + length;
    const size_t start = answer.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos || answer[start] != '<')
        return true;
    const size_t closing = answer.find("</", start);
    return closing != std::string_view::npos && answer.find('>', closing) != std::string_view::npos;
}

bool IsAcknowledged(std::string_view answer)
{
    return Contains(answer, "<ack>1</ack>") || Contains(answer, "<result>1</result>");
}

// Empty while the operator has named no host.
std::string GetStreamUrl()
{
    const std::string host = GetSetupValue("PFIG", "StreamHost");
    return host.empty() ? ""
                        : "rtsp://" + host + ":554/stream?guid=" + GetSetupValue("PFIG", "StreamGUID") + "&connection=remote";
}

} // namespace

bool PFIGTransmitter::Step()
{
    const bool heard = HearLateAnswers();
    if (!IsRetryDue() || !TakeEvent())
        return heard;
    Attempt();
    return true;
}

void PFIGTransmitter::Attempt()
{
    const bool connected = ConnectToCentre();
    std::string answer;
    if (connected)
    {
        m_responseTimer.Start(kResponseTimeoutMs);
        SendRequest();
        answer = AwaitAnswer(IsComplete);
        QV_INFO(m_category, "receive response");
        QV_DEBUG(m_category, "%s", answer.c_str());
    }
    const Result result = IsAcknowledged(answer) ? Result::Acknowledged
                          : !connected           ? Result::Unreachable
                          : IsComplete(answer)   ? Result::Refused
                          : m_socket->HasError() ? Result::Unreachable
                                                 : Result::Unanswered;
    EndAttempt(result, {IsComplete, IsAcknowledged});
}

// A document without a declaration is UTF-8, and its length field counts the bytes that go.
void PFIGTransmitter::SendRequest()
{
    const std::string body = TextToUtf8(BuildBody());
    const std::string request = Format("%04zX", body.size()) + body;
    QV_INFO(m_category, "send event request");
    QV_DEBUG(m_category, "%s", request.c_str());
    m_socket->SendText(request);
}

std::string PFIGTransmitter::BuildBody()
{
    std::string body = "<event>";
    body += "  <id>" + FormatUInt32(m_nextId++) + "</id>";
    body += "  <trid>" + EscapeXmlText(m_settings.transmitterId) + "</trid>";
    body += "  <date>" + FormatDateTime(GetCurrentFileTime(), kDateDigits, kInLocalTime) + "</date>";
    if (!m_event->GetImage().IsEmpty())
        body += "  <jpeg>" + HexEncode(m_event->GetImage()) + "</jpeg>";
    body += "  <alarm>";
    body += "    <zone>" + EscapeXmlText(m_event->GetZone()) + "</zone>";
    body += "    <code>" + EscapeXmlText(m_event->GetCode()) + "</code>";
    body += m_event->GetState() ? "    <state>1</state>" : "    <state>2</state>";
    body += "    <url>" + UrlEncode(GetStreamUrl()) + "</url>";
    return body + "  </alarm></event>";
}
