#include "Periphs/Drivers/Sony/QVPeriphSony.h"

#include "Periphs/Drivers/Sony/QVVideoSony.h"
#include "Periphs/PTZ/PTZNumbers.h"
#include "System/Text/Format.h"

#include <algorithm>
#include <charconv>

namespace
{

std::string Pad(std::string text, size_t width)
{
    if (text.size() < width)
        text.insert(0, width - text.size(), '0');
    return text;
}

// The low 16 bits, as the four digits that the camera reports.
std::string Hex4(int32_t value)
{
    return Pad(FormatHex(static_cast<uint16_t>(value)), 4);
}

// A signed amount on the camera's scale: negatives are 0xFFFF less the magnitude, as the camera expects.
int32_t ScaledDelta(int32_t value, int32_t scale, int32_t divisor)
{
    if (value == 0)
        return 0;
    const int32_t magnitude = ScalePtzValue(PtzMagnitude(value), scale, divisor);
    return value > 0 ? magnitude : 0xFFFF - magnitude;
}

struct TSonyAim
{
    int32_t pan;
    int32_t tilt;
    int32_t zoom;
};

// A stored position, held within what the camera reaches: pan and tilt within the model's limits either side, or within the
// signed word that carries them where those are not known; zoom from wide to the largest word, since the digital zoom goes
// beyond the optical limit that the model keeps.
TSonyAim HoldWithinReach(const CQVPTZPosition& preset, const TSonyPtzRange& range = {})
{
    static constexpr int32_t kLargestWord = INT16_MAX;
    const auto within = [](float value, int32_t limit) {
        const int32_t reach = limit > 0 ? std::min(limit, kLargestWord) : kLargestWord;
        return PtzFloatWithin(value, -reach, reach);
    };
    return {within(preset.GetPan(), range.panScale), within(preset.GetTilt(), range.tiltScale),
            PtzFloatWithin(preset.GetZoom(), 0, kLargestWord)};
}

// VISCA carries a 16-bit value as four bytes of one nibble each: "0" before each digit.
std::string ViscaNibbles(std::string_view digits)
{
    std::string bytes;
    for (const char digit : digits.substr(0, 4))
        bytes += {'0', digit};
    return bytes;
}

struct TDirection
{
    int x;
    int y;
    std::string_view visca;
    std::string_view named;
};

constexpr std::array kDirections{
    TDirection{1, 1, "0102FF", "Move=up-right,"},  TDirection{1, -1, "0101FF", "Move=down-right,"},
    TDirection{-1, 1, "0202FF", "Move=up-left,"},  TDirection{-1, -1, "0201FF", "Move=down-left,"},
    TDirection{1, 0, "0103FF", "Move=right,"},     TDirection{-1, 0, "0203FF", "Move=left,"},
    TDirection{0, 1, "0302FF", "Move=up,"},        TDirection{0, -1, "0301FF", "Move=down,"},
    TDirection{0, 0, "0303FF", "Move=stop,motor"},
};

const TDirection& FindDirection(const TPTZMove& move)
{
    const auto sign = [](int32_t v) { return (v > 0) - (v < 0); };
    return *std::ranges::find_if(kDirections, [&](const TDirection& d) { return d.x == sign(move.x) && d.y == sign(move.y); });
}

int32_t MaxPanTiltSpeed(const TPTZMove& move)
{
    return std::max(PtzMagnitude(move.x), PtzMagnitude(move.y));
}

// A VISCA command carries each speed in one byte, whose fastest is 0x18 for pan and 0x14 for tilt (and 7 for the zoom), and a
// position in four digits: a speed or an amount of 100 is the fastest or the model's limit, and the zoom's limit is 5000 in a
// relative move. Beyond that the text would be malformed, or wrap round.
TPTZMove ClampToVisca(TPTZMove move)
{
    constexpr int32_t kFull = 100;
    constexpr int32_t kFullZoomStep = 5000;
    const int32_t zoomLimit = move.kind == PTZMoveKind::Relative ? kFullZoomStep : kFull;
    move.x = std::clamp(move.x, -kFull, kFull);
    move.y = std::clamp(move.y, -kFull, kFull);
    move.z = std::clamp(move.z, -zoomLimit, zoomLimit);
    return move;
}

// The centre of the picture is 500, 500; the offsets are in pixels of the stream's picture.
std::string BuildAreaZoom(const TPTZMove& move, const TResolution& picture)
{
    const int32_t dx = ScalePtzValue(picture.width / 2, PtzOffset(move.x, 500), 500);
    const int32_t dy = ScalePtzValue(picture.height / 2, PtzOffset(move.y, 500), 500);
    return Format("AreaZoom=%d,%d,0,0", dx, dy);
}

} // namespace

int ReadSonyAbsolutePosition(std::string_view reply, const std::function<void(int field, uint16_t word)>& store)
{
    constexpr std::string_view kKey = "AbsolutePTZF=";
    const size_t key = reply.find(kKey);
    if (key == std::string_view::npos)
        return 0;
    std::string_view rest = reply.substr(key + kKey.size());
    int counted = 0;
    for (int field = 0; field < 3; ++field)
    {
        const size_t comma = rest.find(',');
        if (comma == std::string_view::npos)
            break;
        const std::string_view digits = rest.substr(0, comma);
        uint16_t word = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), word, 16);
        if (digits.size() == 4 && error == std::errc() && end == digits.data() + digits.size())
        {
            store(field, word);
            ++counted;
        }
        rest.remove_prefix(comma + 1);
    }
    return counted;
}

CQVPeriphSony::CQVPeriphSony(TDeviceModel model, TSonyPtzRange range) : CQVPeriphModel(std::move(model)), m_range(range) {}

CQVPeriphSony::~CQVPeriphSony() = default;

std::string CQVPeriphSony::FormatFrameRate(int32_t frameRate) const
{
    return FormatInt32(frameRate);
}

TResolution CQVPeriphSony::GetFirstStreamResolution() const
{
    const CQVListVideoBasic* streams = GetVideoList(0);
    const CQVVideoBasic* first = streams ? streams->GetHead() : nullptr;
    return first ? ParseResolution(first->GetSettings().resolutionText) : TResolution{};
}

std::string CQVPeriphSony::StepContinuousMove(const TPTZMove& move, const MoveText& zoomText, const MoveText& panTiltText) const
{
    const bool panTilt = move.x != 0 || move.y != 0;
    if (m_movePhase.load() == MovePhase::Zoom)
    {
        if (move.z == 0 && panTilt)
            m_movePhase = MovePhase::PanTilt;
        return zoomText(move);
    }
    if (!panTilt && move.z != 0)
        m_movePhase = MovePhase::Zoom;
    return panTiltText(move);
}

std::string CQVPeriphSony::BuildNamedContinuousMove(const TPTZMove& move) const
{
    const auto zoom = [](const TPTZMove& m) {
        if (m.z == 0)
            return std::string("Move=stop,zoom");
        return (m.z > 0 ? "Move=tele," : "Move=wide,") + FormatInt32(ScalePtzValue(PtzMagnitude(m.z), 8, 100));
    };
    const auto panTilt = [](const TPTZMove& m) {
        const TDirection& direction = FindDirection(m);
        if (direction.x == 0 && direction.y == 0)
            return std::string(direction.named);
        return std::string(direction.named) + FormatInt32(ScalePtzValue(MaxPanTiltSpeed(m), 24, 100));
    };
    return StepContinuousMove(move, zoom, panTilt);
}

CQVPeriphSony_V1::CQVPeriphSony_V1(TDeviceModel model, TSonyPtzRange range) : CQVPeriphSony(std::move(model), range) {}

std::string CQVPeriphSony_V1::GetImageSizeValue(std::string_view resolution) const
{
    return FormatInt32(ParseResolution(resolution).width) + ",2";
}

CQVVideoBasic* CQVPeriphSony_V1::CreateVideo(std::string_view /*codec*/, int listIndex)
{
    return Attach(std::make_unique<CQVVideoSony>(), listIndex);
}

std::string CQVPeriphSony_V1::BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* /*video*/) const
{
    const TSonyPtzRange& range = GetPtzRange();
    const std::string path = GetPtzCommandPath();
    const auto speeds = [](const TPTZMove& m) {
        const int32_t speed = MaxPanTiltSpeed(m);
        return Pad(FormatInt32(ScalePtzValue(speed, 18, 100)), 2) + Pad(FormatInt32(ScalePtzValue(speed, 14, 100)), 2);
    };
    const TPTZMove visca = ClampToVisca(move);
    switch (move.kind)
    {
    case PTZMoveKind::Center: return path + BuildAreaZoom(move, GetFirstStreamResolution());
    case PTZMoveKind::Relative:
        if (visca.x != 0 || visca.y != 0)
            return path + "visca=81010603" + speeds(visca) + ViscaNibbles(Hex4(ScaledDelta(visca.x, range.panScale, 100))) +
                   ViscaNibbles(Hex4(ScaledDelta(visca.y, range.tiltScale, 100))) + "FF";
        if (visca.z != 0)
            return path + "visca=81010447" + ViscaNibbles(Hex4(ScaledDelta(visca.z, range.zoomScale, 5000))) + "FF";
        return path;
    case PTZMoveKind::Continuous: {
        const auto zoom = [](const TPTZMove& m) {
            if (m.z == 0)
                return std::string("visca=8101040700FF");
            return (m.z > 0 ? "visca=810104072" : "visca=810104073") + FormatInt32(ScalePtzValue(PtzMagnitude(m.z), 7, 100)) +
                   "FF";
        };
        const auto panTilt = [&](const TPTZMove& m) {
            return "visca=81010601" + speeds(m) + std::string(FindDirection(m).visca);
        };
        return path + StepContinuousMove(visca, zoom, panTilt);
    }
    }
    return {};
}

std::string CQVPeriphSony_V1::BuildPtzGotoRequest(const CQVPTZPosition& preset, int speed, const CQVVideoBasic* /*video*/) const
{
    const auto speedBytes = [](int32_t value) {
        const std::string digits = Pad(FormatHex(static_cast<uint32_t>(value)), 2);
        return std::string{'0', digits[0], '0', digits[1]};
    };
    const TSonyAim aim = HoldWithinReach(preset, GetPtzRange());
    return GetPtzCommandPath() + "visca=81010602" + speedBytes(ScalePtzValue(speed, 18, 100)) +
           speedBytes(ScalePtzValue(speed, 14, 100)) + ViscaNibbles(Hex4(aim.pan)) + ViscaNibbles(Hex4(aim.tilt)) +
           "FF&visca=81010447" + ViscaNibbles(Hex4(aim.zoom)) + "FF";
}

CQVPeriphSony_V2::CQVPeriphSony_V2(TDeviceModel model, TSonyPtzRange range) : CQVPeriphSony_V1(std::move(model), range) {}

std::string CQVPeriphSony_V2::BuildPtzMoveRequest(const TPTZMove& move, const CQVVideoBasic* /*video*/) const
{
    const TSonyPtzRange& range = GetPtzRange();
    const std::string path = GetPtzCommandPath();
    switch (move.kind)
    {
    case PTZMoveKind::Center: return path + BuildAreaZoom(move, GetFirstStreamResolution());
    case PTZMoveKind::Relative:
        if (move.x != 0 || move.y != 0)
            return path + "RelativePanTilt=" + FormatHex(ScaledDelta(move.x, range.panScale, 100)) + "," +
                   FormatHex(ScaledDelta(move.y, range.tiltScale, 100)) + ",10";
        if (move.z != 0)
            return path + "RelativeZoom=" + FormatHex(ScaledDelta(move.z, range.zoomScale, 5000));
        return path;
    case PTZMoveKind::Continuous: return path + BuildNamedContinuousMove(move);
    }
    return {};
}

std::string CQVPeriphSony_V2::BuildPtzGotoRequest(const CQVPTZPosition& preset, int speed, const CQVVideoBasic* /*video*/) const
{
    // Its presets are positions that the camera reported, in words that may lie past the model's limits.
    const auto low16 = [](int32_t value) { return FormatHex(static_cast<uint16_t>(value)); };
    const TSonyAim aim = HoldWithinReach(preset);
    return GetPtzCommandPath() + "AbsolutePanTilt=" + low16(aim.pan) + "," + low16(aim.tilt) + "," +
           FormatHex(static_cast<uint32_t>(ScalePtzValue(speed, 24, 100))) + "&AbsoluteZoom=" + low16(aim.zoom);
}

std::string CQVPeriphSony_V2::BuildPtzPositionRequest(const CQVVideoBasic* /*video*/) const
{
    return GetPtzInquiryPath() + "inq=ptzf";
}

void CQVPeriphSony_V2::ReadPtzPositionReply(std::string_view reply, CQVPTZPosition& position) const
{
    const auto store = [&](int field, uint16_t word) {
        const auto value = static_cast<float>(static_cast<int16_t>(word));
        field == 0 ? position.SetPan(value) : field == 1 ? position.SetTilt(value) : position.SetZoom(value);
    };
    if (ReadSonyAbsolutePosition(reply, store) == 3)
        position.SetValid(true);
}
