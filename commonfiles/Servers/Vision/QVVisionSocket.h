// One connection of the vision server (docs/vision-protocol.md), which owns it. It takes each frame as it comes, runs its
// command and answers with one send; a send that makes no progress for 5 s ends the connection.
//
// Everything runs on the connection's thread "CQVVisionSocket", which sleeps on the socket's ring. Other threads only close it,
// read its peer record or take its byte counts. The handlers are split by topic: VisionSocket.cpp (dispatch, login and the fixed
// answers), VisionLists.cpp (cameras, rights and points), VisionLive.cpp (live images, tiles and PTZ) and VisionRecorded.cpp.
#pragma once

#include "Network/QVLoginThrottle.h"
#include "Network/QVSocket.h"
#include "Servers/Vision/QVDataVector.h"
#include "Site/QVUserRights.h"
#include "Video/Codecs/QVCodecBasic.h"
#include "Video/QVBitmap.h"

#include <functional>
#include <memory>

class CQVBubbleFilterVideoDecoder;
class CQVEncoderTOVUPEG;
class CQVJpeg;
class CQVMask;
class CQVVisionServeur;
class RT_VIDEO_COLLECTOR_ACCESS;
struct RT_COLLECTOR;

class CQVVisionSocket : public CQVSocket
{
public:
    static constexpr uint32_t kSendTimeoutMs = 5000; // a send that makes no progress for this long ends the connection

    CQVVisionSocket(CQVVisionServeur& server, const platform::Endpoint& peer);
    ~CQVVisionSocket() override;
    std::string_view GetClassName() const override { return "CQVVisionSocket"; }

    void Close() override; // from another thread it waits for the step that is running

private:
    using Handler = bool (CQVVisionSocket::*)(CQVDataVector&);

    // What a command names by its 32-bit id, found once; the rest follows the record's GUID, whose rights are checked.
    struct TCamera
    {
        RT_VIDEO_COLLECTOR_ACCESS* access = nullptr;
        CQVGUID guid;
        CQVFluxBasic* stream = nullptr;

        explicit operator bool() const { return access != nullptr; }
    };

    // VisionSocket.cpp
    void OnAttached() override;
    bool ReceiveStep(); // true when a frame was handled
    static Handler FindHandler(uint32_t command);
    void Dispatch(CQVDataVector& frame);
    bool SendReply(CQVDataVector& frame);
    std::shared_ptr<CQVUserRights> FindUser(const std::string& name, const std::string& password) const;
    std::shared_ptr<CQVUserRights> ReadAccount(CQVDataVector& frame); // a name and a password as two texts, counted as a login
    void RecordLogin(const std::string& name, bool succeeded);        // may hold the reply back (QVLoginThrottle.h)
    void DropHeldReply();
    bool SendHeldReply(); // true once it has gone
    void LogIn(const CQVUserRights& user);
    bool Allows(CQVGUID guid, Right right) const;       // for the logged-in user, as the user list says now
    TCamera FindCamera(uint32_t id, Right right) const; // nothing, too, without the right
    bool HandleInvert(CQVDataVector& frame);
    bool HandleLogin(CQVDataVector& frame);
    bool HandleVersion(CQVDataVector& frame);
    bool HandleReserved(CQVDataVector& frame);

    // VisionLists.cpp
    struct TList;
    using ListRow = std::function<void(TList& list, const CQVUserRights& user, const RT_COLLECTOR& record)>;
    // The rows that `addRow` gives, over the registry, for the account that the request names; none for an unknown account. An
    // account that gets a row is logged in. The frame is left empty for the answer.
    TList ListForAccount(CQVDataVector& frame, const ListRow& addRow);
    bool HandleCameraList(CQVDataVector& frame);
    bool HandleUserCameras(CQVDataVector& frame);
    bool HandleCameraAccess(CQVDataVector& frame);
    bool HandleUserCamerasRights(CQVDataVector& frame);
    bool HandleObjectRights(CQVDataVector& frame);
    bool HandleIOList(CQVDataVector& frame);
    bool HandleIOWrite(CQVDataVector& frame);

    // VisionLive.cpp
    bool HandleLiveImageEx(CQVDataVector& frame);
    bool HandleLiveImage(CQVDataVector& frame);
    bool HandleLiveImageScaled(CQVDataVector& frame);
    bool HandleLiveTiles(CQVDataVector& frame);
    bool HandleReferenceImage(CQVDataVector& frame);
    bool HandlePTZInfo(CQVDataVector& frame);
    bool HandlePTZMove(CQVDataVector& frame);
    bool HandleNewLiveImage(CQVDataVector& frame);
    bool HandleNewLiveImageState(CQVDataVector& frame);
    bool HandleLiveTilesState(CQVDataVector& frame);
    void FetchLiveImage(const TCamera& camera); // into m_image, with the live overlay drawn
    void WriteImage(CQVDataVector& frame) const;
    void WriteNewImage(CQVDataVector& frame);
    void WriteTiles(CQVDataVector& frame, int width, uint32_t knownImageId);
    static int32_t GetStreamState(const TCamera& camera);
    bool Reencode(int scale, int quality); // m_image again at 1/2^scale; false when it does not decode

    // VisionRecorded.cpp
    bool HandleImageAt(CQVDataVector& frame);
    bool HandleActivitySearch(CQVDataVector& frame);
    bool HandleActivityHistogram(CQVDataVector& frame);
    bool FetchRecordedImage(const TCamera& camera, uint64_t time, int direction);
    std::optional<uint64_t> SearchActivity(const TCamera& camera, uint64_t time, int direction, const CQVMask& mask);
    void ReencodeForQuality(int32_t quality);
    CQVBubbleFilterVideoDecoder& GetDecoder();

    CQVVisionServeur& m_server;
    CQVDataVector m_frame;
    bool m_loggedIn = false;
    bool m_knowsPassword = false;         // a command's own name and password were right, though it has not logged in
    CQVLoginThrottle::TTurn m_turn;       // of the reply of the command being handled
    std::optional<CQVBuffer> m_heldReply; // sent once m_heldUntil has passed
    CQVLoginThrottle::TTurn m_heldTurn;   // its turn, given back if the client goes before it
    CQVTimeout m_heldUntil;
    CQVUserRights m_user; // name and password only; rights are read from the user list at each command

    CQVBuffer m_image; // the JPEG being answered
    uint64_t m_imageTime = 0;
    uint64_t m_lastLiveTime = 0;
    uint32_t m_lastImageId = 0;
    CQVBitmap m_reference; // the last image given as tiles
    std::unique_ptr<CQVEncoderTOVUPEG> m_encoder;
    TFrameCounter m_tilesSeen = 0;
    std::unique_ptr<CQVBubbleFilterVideoDecoder> m_decoder;

    CQVThread m_thread;
};
