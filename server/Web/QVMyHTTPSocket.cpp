#include "Web/QVMyHTTPSocket.h"

#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Site/QVUserRights.h"
#include "Store/QVBubbleFilterStore.h"
#include "System/App/QVApp.h"
#include "System/App/QVDico.h"
#include "System/Log.h"
#include "System/Random.h"
#include "System/Text/Format.h"
#include "System/Text/Text.h"

namespace
{

constexpr int kOk = 200;
constexpr int kBadRequest = 400;
constexpr int kUnauthorized = 401;
constexpr int kNotFound = 404;
constexpr int kServiceUnavailable = 503;

// The texts that the server writes are Windows-1252, as its files are; a browser must not guess.
constexpr std::string_view kPlainText = "text/plain; charset=windows-1252";

constexpr int kAppletPageResource = 263;
constexpr size_t kBoundaryLength = 12;
constexpr int kRecordedImageWidth = 640;
constexpr int kRecordedImageSpeedMode = 1;

bool IsHostName(std::string_view host)
{
    return !host.empty() && std::ranges::all_of(host, [](char c) { return IsAsciiLetterOrDigit(c) || Contains(".-_", {&c, 1}); });
}

} // namespace

CQVMyHTTPSocket::CQVMyHTTPSocket(CQVMyHTTPServer& server) : m_web(server), m_address(server.GetAddress())
{
    SetServer(&server);
}

// delete has closed it, and its request thread has ended.
CQVMyHTTPSocket::~CQVMyHTTPSocket()
{
    if (!m_boundary.empty())
        AuditLog(AuditEvent::UserStopStream, {m_user, m_camera.name, kAuditNow});
}

bool CQVMyHTTPSocket::OnGet(const std::string& url, const std::string& headers, bool& streaming)
{
    m_target = url;
    m_requestHeaders = headers;
    const std::string host = GetHeaderValue("Host", headers);
    m_address.host = host.substr(0, host.find(':'));

    if (!IsHostName(m_address.host))
        SendResponse(kBadRequest);
    else if (url == "/" || url == "/explorer/index.html")
        SendAppletPage();
    else if (Contains(url, "explorer.jar")) // the applet is not supplied
        SendResponse(kNotFound);
    else if (url.starts_with("/streams.cgi") || url.starts_with("/streams.xml"))
        SendStreamList(url.starts_with("/streams.xml"));
    else if (url.starts_with("/video.cgi"))
        StartVideo();
    else if (url.starts_with("/image.cgi"))
        OnImage();
    else if (url.starts_with("/vlc.html"))
        SendVlcPage();
    else
        SendResponse(kNotFound);

    streaming = !m_boundary.empty();
    return streaming;
}

std::optional<std::string> CQVMyHTTPSocket::GetParameter(std::string_view name) const
{
    std::string value;
    return ExtractValueAfterKey(m_target, name, value, 0, "=: ", "?&\r\n") < 0 ? std::nullopt : std::optional(value);
}

bool CQVMyHTTPSocket::SelectCamera()
{
    const std::optional<RT_COLLECTOR> camera = m_web.FindCollector(CQVGUID::Parse(GetParameter("guid").value_or("")));
    if (!camera)
        return false;
    m_access = camera->GetObject<RT_VIDEO_COLLECTOR_ACCESS>();
    m_camera = {camera->guid, camera->name};
    m_images = m_access ? m_access->GetImageBuffer() : nullptr;
    m_asBitmap = GetParameter("format") == "bitmap";
    return true;
}

const CQVUserRights* CQVMyHTTPSocket::Login()
{
    return dynamic_cast<const CQVUserRights*>(Authenticate("GET", m_requestHeaders));
}

bool CQVMyHTTPSocket::Grant(const CQVUserRights* account, Right right)
{
    if (!account || !account->HasRight(m_camera.guid, right))
    {
        SendChallenge(Schemes::BasicAndDigest);
        return false;
    }
    m_user = account->GetName();
    return true;
}

void CQVMyHTTPSocket::SendChallenge(Schemes schemes)
{
    const std::string realm = GetApp() ? GetApp()->GetName() : "";
    const std::string basic = schemes == Schemes::Digest ? "" : "WWW-Authenticate: Basic realm=\"" + realm + "\"\r\n";
    SendResponse(kUnauthorized, basic + IssueDigestChallenge(realm));
}

void CQVMyHTTPSocket::SendContent(std::string_view type, ByteSpan bytes)
{
    if (SendResponse(kOk, Format("Content-Type: %.*s\r\nContent-Length: %zu\r\n", QV_TEXT(type), bytes.size())))
        Send(bytes);
}

void CQVMyHTTPSocket::SendAppletPage()
{
    if (CQVBuffer pageTemplate; pageTemplate.LoadResource(kAppletPageResource, "#23"))
        SendHtml(kOk, MakeAppletPage(pageTemplate.ToString(), m_address));
}

void CQVMyHTTPSocket::SendStreamList(bool asXml)
{
    const CQVUserRights* account = Login();
    if (!account)
        return SendChallenge(Schemes::Digest);
    std::vector<TListedStream> streams;
    for (const RT_COLLECTOR& camera : m_web.GetCollectors())
    {
        if (!account->HasRight(camera.guid, Right::LiveRead))
            continue;
        TListedStream& listed = streams.emplace_back(TListedStream{camera.guid, camera.name});
        if (const auto* access = camera.GetObject<RT_VIDEO_COLLECTOR_ACCESS>())
        {
            const RT_VIDEO_COLLECTOR_ACCESS::TCondition condition = access->GetCondition();
            listed.state = GetStateWord(condition.state);
            // A stream may receive and still show nothing, as one that waits for a whole picture.
            if (condition.state != FluxState::Receiving || condition.fault.code != LinkFault::None)
                listed.fault = DescribeLinkFault(condition.fault);
        }
        if (const auto store = m_web.FindStore(camera.guid); store && store->IsFailing())
            listed.storage = Translate("Le dossier d'archivage refuse l'écriture");
    }
    if (asXml)
        SendContent("text/xml", AsBytes(MakeXmlStreamList(streams, m_address)));
    else
        SendContent(kPlainText, AsBytes(MakeTextStreamList(streams, m_address)));
}

void CQVMyHTTPSocket::SendVlcPage()
{
    if (!SelectCamera())
        return;
    const TVlcPage page{m_camera.guid,
                        GetParameter("connection").value_or("quality"),
                        GetParameter("width").value_or("640"),
                        GetParameter("height").value_or("480"),
                        GetParameter("user").value_or(""),
                        GetParameter("password").value_or("")};
    const bool loginIsInQuery = !page.user.empty() || !page.password.empty();
    if (Grant(loginIsInQuery ? dynamic_cast<const CQVUserRights*>(AuthenticatePassword(page.user, page.password)) : Login(),
              Right::LiveRead))
        SendHtml(kOk, MakeVlcPage(page, m_address));
}

void CQVMyHTTPSocket::StartVideo()
{
    if (!SelectCamera() || !Grant(Login(), Right::LiveRead) || RefuseUnservable())
        return;
    m_boundary = RandomString(kBoundaryLength);
    if (m_images)
        GetRequestThread().WakeOn(m_images->GetWakeSource());
    SendResponse(kOk, "Content-Type: multipart/x-mixed-replace; boundary=" + m_boundary + "\r\n");
    AuditLog(AuditEvent::UserStartStream, {m_user, m_camera.name, "http", kAuditNow});
}

// Only ever the newest image, so a slow client gets fewer of them and nothing queues up for it.
bool CQVMyHTTPSocket::SendVideoFrame()
{
    const std::optional<CQVBubble> image = GetLiveImage();
    if (!image)
        return false;
    const std::string head =
        Format("--%s\r\nContent-Type: %s\r\nContent-Length: %zu\r\n\r\n", m_boundary.c_str(), GetImageType(), image->GetLength());
    return SendGathered(std::array{AsBytes(head), image->GetPayload()});
}

void CQVMyHTTPSocket::OnImage()
{
    const uint64_t time = ParseUInt64(GetParameter("date").value_or(""));
    if (!SelectCamera() || !Grant(Login(), time == 0 ? Right::LiveRead : Right::Consultation))
        return;
    if (time == 0 && RefuseUnservable())
        return;
    const std::optional<CQVBubble> image = time == 0 ? GetLiveImage() : GetRecordedImage(time);
    if (!image)
    {
        SendResponse(kNotFound);
        return;
    }
    SendContent(GetImageType(), image->GetPayload());
    AuditLog(AuditEvent::UserReadData, {m_user, m_camera.name, kAuditNow});
}

// A camera that gives nothing, and has said why, is not live: the client hears the reason in a line of text, not the last picture
// that came before the fault, which would pass for the scene as it is now. A camera that is still being reached, and has no fault
// yet, keeps its last picture. A camera that is not decoded never has a live picture, and says so.
bool CQVMyHTTPSocket::RefuseUnservable()
{
    if (!m_access)
        return false;
    const RT_VIDEO_COLLECTOR_ACCESS::TCondition condition = m_access->GetCondition();
    if (m_access->GetStream() && !condition.decoded)
    {
        SendReason(kNotFound, Translate("Caméra non décodée, aucune image en direct"));
        return true;
    }
    const std::string reason = DescribeLinkFault(condition.fault);
    if (condition.state == FluxState::Receiving || reason.empty())
        return false;
    SendReason(kServiceUnavailable, reason);
    return true;
}

void CQVMyHTTPSocket::SendReason(int status, std::string_view reason)
{
    const std::string body = ToOneLine(reason) + "\r\n";
    if (SendResponse(status, Format("Content-Type: %.*s\r\nContent-Length: %zu\r\n", QV_TEXT(kPlainText), body.size())))
        SendText(body);
}

std::optional<CQVBubble> CQVMyHTTPSocket::GetLiveImage()
{
    CQVBubble image;
    const bool isNew = m_images && (m_asBitmap ? m_images->GetLastBitmapReduced(image, m_lastImage)
                                               : m_images->GetLastJpegReduced(image, m_lastImage));
    return isNew ? std::optional(image) : std::nullopt;
}

std::optional<CQVBubble> CQVMyHTTPSocket::GetRecordedImage(uint64_t time) const
{
    const auto store = m_web.FindStore(m_camera.guid);
    CQVBubbleDistributor frames(0, 0);
    if (!store || !store->PushAt(time, -1, frames).IsValid())
        return std::nullopt;

    // The pictures on the way from the key frame stay in the decoder's format; only the last one is converted.
    CQVBubbleFilterVideoDecoder decoder;
    decoder.Configure(kRecordedImageSpeedMode, kRecordedImageWidth, 0, 0);
    std::optional<CQVBubble> last;
    CQVRingCursor cursor;
    for (CQVBubble frame, picture; frames.ReadNext(frame, cursor);)
    {
        if (decoder.Decode(frame, picture))
            last = picture;
    }
    CQVBubble image;
    decoder.SetOutputFormat(m_asBitmap ? VideoOutputForm::Bitmap : VideoOutputForm::Jpeg);
    return last && decoder.Decode(*last, image) ? std::optional(image) : std::nullopt;
}
