// One connection of the mobile server, which owns it. It parses requests as they come (docs/mobile-protocol.md), answers each
// with one send, keeps up to 256 client sessions and may push one camera's live images.
//
// Everything runs on the connection's thread "CQVMobileSocket", which sleeps on the socket and, while it pushes, on the camera's
// distributor or image buffer. Other threads only close it, read its peer record or take its byte counts. The handlers are split
// by topic: MobileRequests.cpp (framing and base functions), MobileImages.cpp, MobileDirectory.cpp, MobilePush.cpp,
// MobileSearch.cpp and MobileExport.cpp. A session's state is grouped by topic in MobileSession.h.
#pragma once

#include "Bubble/QVBubbleDistributor.h"
#include "Network/QVSocket.h"
#include "Servers/Mobile/MobileSession.h"
#include "Site/QVUserRights.h"
#include "System/QVTime.h"
#include "Video/Codecs/QVCodecBasic.h"

#include <array>

class CQVBitmap;
class CQVBubbleFilterVideoDecoder;
class CQVBubbleImageBuffer;
class CQVJpeg;
class CQVMobileServeur;
class RT_VIDEO_COLLECTOR_ACCESS;
struct TJpegTile;
enum class VideoOutputForm;

namespace mobile
{
class RequestReader;
}

class CQVMobileSocket : public CQVSocket
{
public:
    static constexpr size_t kSessionCount = 256;
    static constexpr uint32_t kSendTimeoutMs = 5000; // a send that makes no progress for this long ends the connection

    // One client session; each topic file works on its own part of it.
    using TSession = mobile::Session;

    CQVMobileSocket(CQVMobileServeur& server, const platform::Endpoint& peer);
    ~CQVMobileSocket() override;
    std::string_view GetClassName() const override { return "CQVMobileSocket"; }

    void Close() override; // from another thread it waits for the step that is running

private:
    using RequestReader = mobile::RequestReader;

    // The framing of the latest 22, 23 or 24, which the running push follows too.
    struct TFraming
    {
        int quality = 50;
        int width = 0;
        int height = 0;
        int x = 500;
        int y = 500;
        int zoom = 1;
        int rotation = 0;

        // The seven fields that 22, 23 and 24 share, in their order; the quality as it came. Function 24 sends them unsigned.
        static TFraming Read(RequestReader& in, bool isUnsigned);
        bool IsValid(int maxSide) const;
    };

    enum class Parse
    {
        NeedMore, // nothing taken; the request is read again once more has come
        Done,
        Closed
    };

    using Handler = Parse (CQVMobileSocket::*)(RequestReader&);

    struct THeader
    {
        uint8_t version = 0;
        uint8_t type = 0;
        int32_t sessionId = 0;
        uint8_t code = 0;
    };

    // What a request names by its 32-bit id, found once; the GUID is the record's, whose rights are checked.
    struct TCamera
    {
        RT_VIDEO_COLLECTOR_ACCESS* access = nullptr;
        CQVGUID guid;
        std::string name;
        CQVFluxBasic* stream = nullptr;

        explicit operator bool() const { return access != nullptr; }
    };

    // One picture and the parameters of its tiled reply.
    struct TImageRequest
    {
        uint8_t codec = 0;
        int32_t knownImageId = 0;
        uint8_t mode = 0;
        int64_t time = 0;
    };

    enum class PushSource : uint8_t
    {
        Automatic = 0,
        Decoded = 1,
        Buffered = 2
    };

    // MobileRequests.cpp
    void OnAttached() override;
    bool ReceiveStep();
    bool TakeInput();
    size_t GetPendingLimit() const;
    bool SkipToMagic();
    Parse ParseRequest();
    Parse ParseHeader(RequestReader& in, THeader& header);
    static Handler FindHandler(const THeader& header);
    void Abort(std::string_view reason = {});
    std::optional<Parse> Incomplete(const RequestReader& in);
    void WriteReplyHeader();
    void WriteTiles(const std::vector<TJpegTile>& tiles);
    void WriteWholeJpeg(const CQVJpeg& jpeg);
    TSession& GetSession(size_t index);
    TSession* FindSession(int32_t id);
    TCamera FindCamera(int32_t id) const;
    bool Allows(CQVGUID guid, Right right) const;
    void EndPush(bool audit);
    Parse HandleLogin(RequestReader& in);
    Parse HandleVersion(RequestReader& in);
    Parse HandleSession(RequestReader& in);
    Parse HandleServerInfo(RequestReader& in);
    Parse HandleServerFlags(RequestReader& in);
    Parse HandleStatus(RequestReader& in);

    // MobileImages.cpp
    Parse HandleImage(RequestReader& in);
    Parse HandleImageEx(RequestReader& in);
    Parse ReadImageRequest(RequestReader& in, TImageRequest& request, bool extended);
    uint8_t FetchImage(const TImageRequest& request, const TCamera& camera, bool extended, bool overlay);
    bool FetchLiveImage(const TCamera& camera, bool extended, bool overlay);
    bool FetchRecordedImage(const TCamera& camera, uint64_t time, int direction, bool overlay);
    bool FetchReferenceImage(const TCamera& camera, uint64_t time, int direction);
    bool DecodeSeries(const CQVBubbleDistributor& frames, CQVBubbleFilterVideoDecoder& decoder, VideoOutputForm form,
                      CQVBubble& picture) const;
    bool DecodeIntoImage(const CQVBubble& bubble, CQVBubbleFilterVideoDecoder& decoder, const TCamera& camera, bool overlay);
    void DrawRecordedOverlay(const TCamera& camera, bool overlay);
    std::optional<uint64_t> SearchMotion(const TCamera& camera, uint64_t time, int direction, bool& outOfTime);
    void WriteTiledImage(const TImageRequest& request, const CQVBitmap& picture, bool withSize);
    void FinishImageRequest(uint8_t mode);

    // MobileDirectory.cpp
    template <class Shows, class Fields>
    void WriteList(Shows shows, Fields fields);
    Parse HandleVideoList(RequestReader& in);
    Parse HandleIOList(RequestReader& in);
    Parse HandlePTZMove(RequestReader& in);
    Parse HandleIORead(RequestReader& in);
    Parse HandleIOWrite(RequestReader& in);

    // MobilePush.cpp
    Parse HandlePushStream(RequestReader& in);
    bool PushStep();
    void NamePushSource(bool wake);

    // MobileSearch.cpp
    Parse HandleEventGraph(RequestReader& in);
    Parse HandleSetMask(RequestReader& in);
    Parse HandleSetSpan(RequestReader& in);

    // MobileExport.cpp
    Parse HandleVideoExportStart(RequestReader& in);
    Parse HandleVideoExportNext(RequestReader& in);
    Parse HandleVideoExportEnd(RequestReader& in);
    void WriteVideoExportFrame(TSession& session);
    void CloseVideoExport(TSession& session, bool audit);
    Parse HandleFileOpen(RequestReader& in);
    bool MayDownload(std::string_view name) const;
    Parse HandleFileRead(RequestReader& in);
    Parse HandleImageExport(RequestReader& in);

    CQVMobileServeur& m_server;
    std::string m_peerAddress;
    CQVBuffer m_input; // what has come of the request being read
    size_t m_magicMatched = 0;
    bool m_skipping = false;
    THeader m_header; // of the latest request, which pushed images repeat
    TSession* m_session = nullptr;

    bool m_loggedIn = false;
    CQVUserRights m_user;
    int32_t m_currentId = 0;
    TFraming m_framing;

    CQVBuffer m_image; // the JPEG being answered
    uint64_t m_imageTime = 0;
    std::array<std::unique_ptr<TSession>, kSessionCount> m_sessions;

    // The push, which borrows session 0 and looks its camera up by id at every step.
    bool m_pushing = false;
    int32_t m_pushId = 0;
    std::string m_pushName;
    PushSource m_pushSource = PushSource::Automatic;
    uint8_t m_pushCodec = 0;
    CQVRingCursor m_pushCursor;
    std::shared_ptr<const void> m_pushWakeOwner; // keeps the source that the thread is named on
    const WakeSource* m_pushWake = nullptr;

    CQVThread m_thread;
};
