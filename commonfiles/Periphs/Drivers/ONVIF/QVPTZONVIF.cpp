#include "Periphs/Drivers/ONVIF/QVPTZONVIF.h"

#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "System/Log.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr ptrdiff_t kMaxQueuedMotions = 5;
constexpr float kStepsPerUnit = 1000;

// Some cameras answer only once they have arrived, and a stop must not wait for that.
constexpr uint32_t kMotionReplyMs = 500;

TOnvifVector Scale(const TPTZMove& move, float divisor)
{
    return {static_cast<float>(move.x) / divisor, static_cast<float>(move.y) / divisor, static_cast<float>(move.z) / divisor};
}

TOnvifVector GetCoordinates(const CQVPTZPosition& preset)
{
    return {preset.GetPan(), preset.GetTilt(), preset.GetZoom()};
}

// Within the generic position spaces, which every device takes: pan and tilt from -1 to 1, zoom from 0 to 1.
TOnvifVector InPositionSpace(TOnvifVector position)
{
    const auto within = [](float value, float low, float high) {
        return std::isfinite(value) ? std::clamp(value, low, high) : 0.0F;
    };
    return {within(position.pan, -1, 1), within(position.tilt, -1, 1), within(position.zoom, 0, 1)};
}

} // namespace

CQVPTZONVIF::~CQVPTZONVIF() = default;

const TOnvifProfile& CQVPTZONVIF::GetProfile() const
{
    return m_device.GetProfile(1).profile;
}

// A queued request names its preset by GUID, since the preset may be deleted meanwhile. False when it was.
template <class Action>
bool CQVPTZONVIF::WithPreset(CQVGUID guid, Action action)
{
    const auto lock = Lock();
    CQVPTZPosition* preset = GetPositionList().FindByGUID(guid);
    if (preset)
        action(*preset);
    return preset != nullptr;
}

CQVPTZPosition* CQVPTZONVIF::AddPosition(std::unique_ptr<CQVPTZPosition> preset)
{
    CQVPTZPosition* added = CQVPTZBasic::AddPosition(std::move(preset));
    if (added && m_device.GetUsePreposition())
        QueueStore(*added);
    return added;
}

// A camera that keeps the presets stores its current position under the new name too.
void CQVPTZONVIF::OnRename(CQVPTZPosition& preset, std::string_view name)
{
    CQVPTZBasic::OnRename(preset, name);
    if (m_device.GetUsePreposition())
        QueueStore(preset);
}

void CQVPTZONVIF::RemovePosition(CQVPTZPosition* preset)
{
    if (preset && !preset->GetID().empty())
        QueueRemoval(preset->GetID());
    CQVPTZBasic::RemovePosition(preset);
}

void CQVPTZONVIF::OnMove(const TPTZMove& move, const CQVVideoBasic* /*video*/)
{
    if (move.kind != PTZMoveKind::Center)
        Queue({true, [this, move] { return OpenSession() && Conclude(SendMove(move)); }});
}

// The token is looked up late: the request that brings it may still be in the queue.
void CQVPTZONVIF::OnGoto(const CQVPTZPosition& preset, int speed, const CQVVideoBasic* /*video*/, PTZReply reply)
{
    Queue({true,
           [this, guid = preset.GetGUID(), position = GetCoordinates(preset), speed] {
               std::string token;
               WithPreset(guid, [&](const CQVPTZPosition& current) { token = current.GetID(); });
               const bool hasPosition = position != TOnvifVector();
               if (!token.empty() && (m_device.GetUsePreposition() || !hasPosition))
                   return OpenSession() &&
                          Conclude(m_client.SendGotoPreset(GetProfile(), token, static_cast<float>(speed) / kFullSpeed));
               return (hasPosition || !m_device.GetUsePreposition()) && OpenSession() &&
                      Conclude(m_client.SendAbsoluteMove(GetProfile(), InPositionSpace(position)));
           },
           std::move(reply)});
}

// On the caller's thread, hence on a connection of its own.
bool CQVPTZONVIF::OnReadPosition(CQVPTZPosition& preset, const CQVVideoBasic* /*video*/)
{
    CQVOnvifClient client;
    m_device.ConfigureClient(client);
    TOnvifCapabilities capabilities;
    TOnvifVector position = GetCoordinates(preset);
    if (!client.OpenSession(capabilities) || !client.SendGetStatus(GetProfile()) ||
        !client.Await([&] { return client.ReadGetStatus(position); }))
        return false;
    preset.SetPan(position.pan);
    preset.SetTilt(position.tilt);
    preset.SetZoom(position.zoom);
    preset.SetValid(true);
    return true;
}

void CQVPTZONVIF::QueueStore(CQVPTZPosition& preset)
{
    preset.SetValid(true);
    Queue({false, [this, guid = preset.GetGUID()] { return Store(guid); }});
}

void CQVPTZONVIF::QueueRemoval(const std::string& token)
{
    Queue({false, [this, token] { return Remove(token); }});
}

void CQVPTZONVIF::Queue(TRequest request)
{
    {
        const std::lock_guard lock(m_queueMutex);
        m_queue.push_back(std::move(request));
        if (std::ranges::count_if(m_queue, &TRequest::isMotion) > kMaxQueuedMotions)
            m_queue.erase(std::ranges::find_if(m_queue, &TRequest::isMotion));
    }
    GetThread().Wake();
}

std::optional<CQVPTZONVIF::TRequest> CQVPTZONVIF::TakeRequest()
{
    const std::lock_guard lock(m_queueMutex);
    if (m_queue.empty())
        return std::nullopt;
    TRequest request = std::move(m_queue.front());
    m_queue.pop_front();
    return request;
}

bool CQVPTZONVIF::DriveCamera()
{
    std::optional<TRequest> request = TakeRequest();
    if (!request)
        return false;
    if (request->carryOut())
    {
        request->reply.Settle(true);
    }
    else
    {
        m_sessionOpen = false;  // the camera may have restarted with another clock
        if (!IsStopRequested()) // a stop is no refusal: its reply is let go unsettled
        {
            const std::string reason = m_client.DescribeFault();
            QV_WARNING("ptz", "a request to %s was not carried out : %s", m_device.GetLabel().c_str(), reason.c_str());
            request->reply.Settle(false, reason);
        }
    }
    m_client.TransferFlowStat(GetFlowStat());
    return true;
}

bool CQVPTZONVIF::Disconnect()
{
    m_client.Disconnect();
    m_sessionOpen = false;
    {
        const std::lock_guard lock(m_queueMutex);
        std::erase_if(m_queue, [](const TRequest& request) { return request.isMotion; });
    }
    return CQVPTZBasic::Disconnect();
}

bool CQVPTZONVIF::OpenSession()
{
    if (!m_sessionOpen)
    {
        TOnvifCapabilities capabilities;
        m_device.ConfigureClient(m_client);
        m_sessionOpen = m_client.OpenSession(capabilities);
    }
    return m_sessionOpen;
}

// Waiting for the reply keeps the motions in order. One that is slow to come is no failure.
bool CQVPTZONVIF::Conclude(bool sent)
{
    OnvifReply reply = OnvifReply::Pending;
    const auto read = [&] { return reply = m_client.ReadResponse(); };
    return sent && (m_client.Await(read, kMotionReplyMs) || reply == OnvifReply::Pending);
}

bool CQVPTZONVIF::SendMove(const TPTZMove& move)
{
    if (move.x == 0 && move.y == 0 && move.z == 0)
        return m_client.SendStop(GetProfile());
    return move.kind == PTZMoveKind::Relative ? m_client.SendRelativeMove(GetProfile(), Scale(move, kStepsPerUnit))
                                              : m_client.SendContinuousMove(GetProfile(), Scale(move, kFullSpeed));
}

// Cameras refuse a name twice, so the preset that this one replaces goes first.
bool CQVPTZONVIF::Store(CQVGUID presetGUID)
{
    std::string name;
    std::string token;
    const bool stillWanted = WithPreset(presetGUID, [&](const CQVPTZPosition& preset) {
        name = preset.GetName();
        token = preset.GetID();
    });
    if (!stillWanted)
        return true;
    if (!token.empty() && Remove(token))
        token.clear();

    const bool stored = OpenSession() && m_client.SendSetPreset(GetProfile(), name, {}) &&
                        m_client.Await([&] { return m_client.ReadSetPreset(token); });
    const bool stillThere = WithPreset(presetGUID, [&](CQVPTZPosition& preset) {
        preset.SetID(token);
        preset.SetValid(!token.empty() || GetCoordinates(preset) != TOnvifVector());
    });
    return stored && (stillThere || Remove(token));
}

bool CQVPTZONVIF::Remove(const std::string& token)
{
    return OpenSession() && m_client.SendRemovePreset(GetProfile(), token) && m_client.AwaitResponse();
}
