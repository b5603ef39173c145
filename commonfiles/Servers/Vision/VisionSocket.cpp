// The connection's step and dispatch, the logged-in user, and commands 1000, 1001, 1013 and the reserved codes.
#include "Bubble/Collector.h"
#include "Bubble/Filters/QVBubbleFilterVideoDecoder.h"
#include "Network/QVLoginThrottle.h"
#include "Servers/Vision/QVVisionServeur.h"
#include "Servers/Vision/QVVisionSocket.h"
#include "Servers/Vision/VisionLog.h"
#include "System/App/QVApp.h"
#include "System/Log.h"
#include "System/QVTime.h"
#include "Video/Codecs/QVEncoderTOVUPEG.h"

#include <array>

using vision::kLogCategory;

namespace
{

constexpr uint32_t kFirstCommand = 1000;
constexpr uint32_t kLastCommand = 1043;
constexpr size_t kLoginFieldSize = 50;

// What a reserved command always answers.
enum class Fixed
{
    Zero,        // int32 0
    EmptyBlock,  // uint32 0
    BlockOfZero, // a block of one int32 0
    TimeAndZero  // the request's time after an int32 and 150 bytes, then int32 0
};

struct TReserved
{
    uint32_t command;
    Fixed answer;
};

// The fields that these commands carry change nothing, so only 1020's time is read.
constexpr std::array kReserved{
    TReserved{1020, Fixed::TimeAndZero}, TReserved{1023, Fixed::Zero},       TReserved{1024, Fixed::Zero},
    TReserved{1027, Fixed::BlockOfZero}, TReserved{1028, Fixed::EmptyBlock}, TReserved{1029, Fixed::EmptyBlock},
    TReserved{1030, Fixed::EmptyBlock},  TReserved{1031, Fixed::Zero},       TReserved{1032, Fixed::EmptyBlock},
    TReserved{1033, Fixed::EmptyBlock},  TReserved{1034, Fixed::Zero},       TReserved{1035, Fixed::Zero},
    TReserved{1036, Fixed::Zero},        TReserved{1037, Fixed::Zero},       TReserved{1038, Fixed::Zero},
    TReserved{1039, Fixed::Zero},        TReserved{1040, Fixed::Zero},       TReserved{1041, Fixed::Zero},
    TReserved{1042, Fixed::Zero},        TReserved{1043, Fixed::Zero}};

constexpr size_t kReservedTimeOffset = 4 + 150;

} // namespace

CQVVisionSocket::CQVVisionSocket(CQVVisionServeur& server, const platform::Endpoint& peer)
    : m_server(server), m_lastLiveTime(GetCurrentFileTime()), m_encoder(std::make_unique<CQVEncoderTOVUPEG>()),
      m_thread("CQVVisionSocket", [this] { return ReceiveStep(); })
{
    InitAccepted(peer);
    m_encoder->Reset(false);
}

// The connection's thread ends before what it used goes.
void CQVVisionSocket::Close()
{
    Interrupt();
    m_thread.Stop();
    DropHeldReply();
    CQVSocket::Close();
}

// delete has closed it.
CQVVisionSocket::~CQVVisionSocket()
{
    m_server.CountLastBytes(*this);
}

void CQVVisionSocket::OnAttached()
{
    m_thread.WakeOn(GetWakeSource());
    if (!m_thread.Start())
        Interrupt();
}

// One frame a step: the thread comes back at once while frames wait, and sleeps on the ring when none does. A reply held back
// for a wrong password goes first, once its time has come.
bool CQVVisionSocket::ReceiveStep()
{
    if (!IsConnected())
    {
        DropHeldReply();
        m_thread.RequestStop(); // what is left unread has nobody to answer to
        return false;
    }
    if (m_heldReply && !SendHeldReply())
        return false;
    if (GetAvailable() == 0)
        return false;
    // Before a login, no more than a login needs.
    const size_t maxFrameSize = m_loggedIn ? CQVDataVector::kMaxFrameSize : CQVAdmission::kMaxPreLoginMessage;
    m_frame.Reset();
    switch (m_frame.ReceiveFrame(GetReadBuffer(), maxFrameSize))
    {
    case CQVDataVector::Take::None: return false;
    case CQVDataVector::Take::TooLarge:
        QV_INFO(kLogCategory, "frame of more than %zu bytes from %s: connection closed", maxFrameSize,
                GetInfos().address.c_str());
        Interrupt();
        return false;
    case CQVDataVector::Take::Frame: break;
    }
    Dispatch(m_frame);
    return true;
}

auto CQVVisionSocket::FindHandler(uint32_t command) -> Handler
{
    static constexpr std::array<Handler, kLastCommand - kFirstCommand + 1> kHandlers{
        &CQVVisionSocket::HandleInvert,            // 1000
        &CQVVisionSocket::HandleLogin,             // 1001
        &CQVVisionSocket::HandleCameraList,        // 1002
        &CQVVisionSocket::HandleLiveImageEx,       // 1003
        &CQVVisionSocket::HandleLiveImage,         // 1004
        &CQVVisionSocket::HandleImageAt,           // 1005
        &CQVVisionSocket::HandleLiveImageScaled,   // 1006
        &CQVVisionSocket::HandleActivitySearch,    // 1007
        &CQVVisionSocket::HandleActivityHistogram, // 1008
        &CQVVisionSocket::HandleUserCameras,       // 1009
        &CQVVisionSocket::HandleCameraAccess,      // 1010
        &CQVVisionSocket::HandleLiveTiles,         // 1011
        &CQVVisionSocket::HandleReferenceImage,    // 1012
        &CQVVisionSocket::HandleVersion,           // 1013
        &CQVVisionSocket::HandlePTZInfo,           // 1014
        &CQVVisionSocket::HandlePTZMove,           // 1015
        &CQVVisionSocket::HandleNewLiveImage,      // 1016
        nullptr,                                   // 1017: taken without an answer
        &CQVVisionSocket::HandleUserCamerasRights, // 1018
        &CQVVisionSocket::HandleObjectRights,      // 1019
        &CQVVisionSocket::HandleReserved,          // 1020
        &CQVVisionSocket::HandleNewLiveImageState, // 1021
        &CQVVisionSocket::HandleLiveTilesState,    // 1022
        &CQVVisionSocket::HandleReserved,          // 1023
        &CQVVisionSocket::HandleReserved,          // 1024
        &CQVVisionSocket::HandleIOList,            // 1025
        &CQVVisionSocket::HandleIOWrite,           // 1026
        &CQVVisionSocket::HandleReserved,
        &CQVVisionSocket::HandleReserved,
        &CQVVisionSocket::HandleReserved,
        &CQVVisionSocket::HandleReserved,
        &CQVVisionSocket::HandleReserved,
        &CQVVisionSocket::HandleReserved,
        &CQVVisionSocket::HandleReserved,
        &CQVVisionSocket::HandleReserved,
        &CQVVisionSocket::HandleReserved,
        &CQVVisionSocket::HandleReserved,
        &CQVVisionSocket::HandleReserved,
        &CQVVisionSocket::HandleReserved,
        &CQVVisionSocket::HandleReserved,
        &CQVVisionSocket::HandleReserved,
        &CQVVisionSocket::HandleReserved,
        &CQVVisionSocket::HandleReserved,
        &CQVVisionSocket::HandleReserved}; // 1027 to 1043
    if (command < kFirstCommand || command > kLastCommand)
        return nullptr;
    return kHandlers[command - kFirstCommand];
}

void CQVVisionSocket::Dispatch(CQVDataVector& frame)
{
    QV_INFO(kLogCategory, "receive command %d", static_cast<int>(frame.GetCommand()));
    const Handler handler = FindHandler(frame.GetCommand());
    if (!handler || !(this->*handler)(frame))
        return;
    if (m_turn.delayMs == 0)
    {
        std::ignore = SendReply(frame);
        return;
    }
    // The deadline is for a login that has not come: it holds while this one waits its turn.
    frame.BuildFrame();
    m_heldReply.emplace(frame.GetFrame());
    m_heldTurn = std::exchange(m_turn, {});
    m_heldUntil.Start(m_heldTurn.delayMs);
    SetAdmitted();
}

bool CQVVisionSocket::SendReply(CQVDataVector& frame)
{
    frame.BuildFrame();
    return Send(frame.GetFrame());
}

// A reply that the password rule holds back waits here, without a thread; nothing more is read from the client meanwhile.
bool CQVVisionSocket::SendHeldReply()
{
    if (!IsConnected())
    {
        DropHeldReply();
        return true;
    }
    if (!m_heldUntil.IsExpired())
        return false;
    std::ignore = Send(*m_heldReply);
    m_heldReply.reset();
    if (!m_loggedIn && !m_knowsPassword)
        RequireAdmission();
    return true;
}

void CQVVisionSocket::RecordLogin(const std::string& name, bool succeeded)
{
    m_turn = LoginThrottle().Take("vision", GetInfos().address, name, succeeded);
}

// A client that has gone waits for no answer, and those who come after it need not wait for its turn.
void CQVVisionSocket::DropHeldReply()
{
    if (!m_heldReply)
        return;
    m_heldReply.reset();
    LoginThrottle().GiveBack(std::exchange(m_heldTurn, {}));
}

std::shared_ptr<CQVUserRights> CQVVisionSocket::FindUser(const std::string& name, const std::string& password) const
{
    const CQVListUserRights* users = m_server.GetUsers();
    return users ? users->FindByNameAndPassword(name, password) : nullptr;
}

std::shared_ptr<CQVUserRights> CQVVisionSocket::ReadAccount(CQVDataVector& frame)
{
    const std::string name = frame.Text();
    const std::string password = frame.Text();
    std::shared_ptr<CQVUserRights> user = FindUser(name, password);
    RecordLogin(name, user != nullptr);
    if (user)
    {
        m_knowsPassword = true; // such a peer may take its time, though it has not logged in
        SetAdmitted();
    }
    return user;
}

void CQVVisionSocket::LogIn(const CQVUserRights& user)
{
    SetLoggedIn(true);
    m_loggedIn = true;
    m_user.SetName(user.GetName());
    m_user.SetPassword(user.GetPassword());
    SetUser(user.GetName());
}

bool CQVVisionSocket::Allows(CQVGUID guid, Right right) const
{
    if (!m_loggedIn)
        return false;
    const std::shared_ptr<CQVUserRights> user = FindUser(m_user.GetName(), m_user.GetPassword());
    return user && user->HasRight(guid, right);
}

auto CQVVisionSocket::FindCamera(uint32_t id, Right right) const -> TCamera
{
    TCamera camera;
    RT_VIDEO_COLLECTOR_ACCESS* access = m_server.GetCollectors().FindVideo(id);
    if (!access || !Allows(access->GetStreamGUID(), right))
        return camera;
    camera.access = access;
    camera.guid = access->GetStreamGUID();
    camera.stream = access->GetStream();
    return camera;
}

// The bytes that the payload really holds; a count beyond them gives nothing.
bool CQVVisionSocket::HandleInvert(CQVDataVector& frame)
{
    const uint32_t count = frame.U32At(0);
    CQVBuffer inverted;
    if (uint64_t{count} + 4 <= frame.GetPayload().GetSize())
    {
        inverted.SetData(frame.GetPayload().GetSpan(4, count));
        for (uint8_t& byte : inverted)
            byte = static_cast<uint8_t>(~byte);
    }
    frame.ClearPayload();
    frame.WriteNext(inverted.GetData(), inverted.GetSize());
    return true;
}

bool CQVVisionSocket::HandleLogin(CQVDataVector& frame)
{
    const std::string name = frame.FixedText(4, kLoginFieldSize);
    const std::string password = frame.FixedText(4 + kLoginFieldSize, kLoginFieldSize);
    const std::shared_ptr<CQVUserRights> user = FindUser(name, password);
    RecordLogin(name, user != nullptr);
    if (user)
        LogIn(*user);
    frame.ClearPayload();
    frame.WriteI32(user ? 1 : 0);
    return true;
}

bool CQVVisionSocket::HandleVersion(CQVDataVector& frame)
{
    const CQVApp* app = GetApp();
    frame.ClearPayload();
    frame.WriteU32(app ? app->GetVersion().GetPacked() : 0);
    return true;
}

bool CQVVisionSocket::HandleReserved(CQVDataVector& frame)
{
    const auto entry = std::find_if(kReserved.begin(), kReserved.end(),
                                    [&](const TReserved& reserved) { return reserved.command == frame.GetCommand(); });
    const uint64_t time = frame.U64At(kReservedTimeOffset);
    frame.ClearPayload();
    switch (entry == kReserved.end() ? Fixed::Zero : entry->answer)
    {
    case Fixed::Zero: frame.WriteI32(0); break;
    case Fixed::EmptyBlock: frame.WriteU32(0); break;
    case Fixed::BlockOfZero:
        frame.WriteU32(4);
        frame.WriteI32(0);
        break;
    case Fixed::TimeAndZero:
        frame.WriteU64(time);
        frame.WriteI32(0);
        break;
    }
    return true;
}

CQVBubbleFilterVideoDecoder& CQVVisionSocket::GetDecoder()
{
    if (!m_decoder)
    {
        m_decoder = std::make_unique<CQVBubbleFilterVideoDecoder>();
        m_decoder->Configure(1, 0, 0, 0);
        m_decoder->SetOutputFormat(VideoOutputForm::Jpeg);
    }
    return *m_decoder;
}
