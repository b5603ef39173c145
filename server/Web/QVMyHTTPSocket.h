// One connection of the web front, which owns it. It answers one request and closes, unless that request starts an MJPEG stream.
// Only its request thread touches it, and then its destructor.
#pragma once

#include "Bubble/Collector.h"
#include "Bubble/QVBubbleImageBuffer.h"
#include "Web/QVMyHTTPServer.h"

class CQVUserRights;
enum class Right;

class CQVMyHTTPSocket : public CQVHTTPSocket
{
public:
    explicit CQVMyHTTPSocket(CQVMyHTTPServer& server);
    ~CQVMyHTTPSocket() override;

    std::string_view GetClassName() const override { return "CQVMyHTTPSocket"; }

protected:
    bool OnGet(const std::string& url, const std::string& headers, bool& streaming) override;
    bool OnStreamStep() override { return SendVideoFrame(); }

private:
    enum class Schemes
    {
        Digest,
        BasicAndDigest
    };

    void SendAppletPage();
    void SendStreamList(bool asXml);
    void SendVlcPage();
    void StartVideo();
    bool SendVideoFrame();
    void OnImage();
    bool RefuseUnservable();                              // answered
    void SendReason(int status, std::string_view reason); // in a line of text
    std::optional<CQVBubble> GetLiveImage();
    std::optional<CQVBubble> GetRecordedImage(uint64_t time) const;

    std::optional<std::string> GetParameter(std::string_view name) const;
    bool SelectCamera();
    const CQVUserRights* Login();
    bool Grant(const CQVUserRights* account, Right right); // a refusal is answered
    void SendChallenge(Schemes schemes);
    void SendContent(std::string_view type, ByteSpan bytes);
    const char* GetImageType() const { return m_asBitmap ? "image/bmp" : "image/jpeg"; }

    CQVMyHTTPServer& m_web;
    std::string m_target;
    std::string m_requestHeaders;
    TWebAddress m_address;
    std::string m_user; // once a right is granted

    // The camera that the request names.
    TListedStream m_camera;
    const RT_VIDEO_COLLECTOR_ACCESS* m_access = nullptr; // as long as the collector that the request named
    std::shared_ptr<CQVBubbleImageBuffer> m_images;      // may be null
    CQVBubbleImageBuffer::Sequence m_lastImage = 0;
    bool m_asBitmap = false;
    std::string m_boundary; // set once a stream has started
};
