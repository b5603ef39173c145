#include "Periphs/Drivers/Sony/SonyLaterPtz.h"

#include "Periphs/PTZ/PTZNumbers.h"
#include "System/Text/Format.h"
#include "System/Text/NetworkText.h"

namespace
{

constexpr const char* kPtzPath = "/command/ptzf.cgi?";
constexpr const char* kPresetPath = "/command/presetposition.cgi?";
constexpr size_t kMaxEncodedName = 32;

std::string Hex16(int32_t value)
{
    return Format("%04x", static_cast<unsigned>(static_cast<uint16_t>(value)));
}

int32_t GetPresetNumber(const CQVPTZPosition& preset)
{
    return PtzOffset(preset.GetIndex(), -1);
}

// Cut where the text stays whole: never inside a "%xx" escape.
std::string CutEncodedName(std::string encoded)
{
    if (encoded.size() <= kMaxEncodedName)
        return encoded;
    size_t end = kMaxEncodedName;
    const size_t escape = encoded.rfind('%', end - 1);
    if (escape != std::string::npos && escape + 3 > end)
        end = escape;
    encoded.resize(end);
    return encoded;
}

int32_t ScaleArea(int32_t offset, SonyAreaForm form)
{
    if (form == SonyAreaForm::Pixels)
        return offset;
    return PtzFloatToInt(static_cast<float>(offset) * 1.5f);
}

} // namespace

std::string BuildSonyLaterMove(const TPTZMove& move, SonyAreaForm form)
{
    switch (move.kind)
    {
    case PTZMoveKind::Center:
        return Format("%sAreaZoom=%d,%d,0,0", kPtzPath, ScaleArea(PtzOffset(move.x, 500), form),
                      ScaleArea(PtzOffset(move.y, 500), form));
    case PTZMoveKind::Relative:
        if (move.x != 0 || move.y != 0)
            return Format("%sRelativePanTilt=%s,%s,24", kPtzPath, Hex16(ScalePtzValue(move.x, 16320, 1000)).c_str(),
                          Hex16(ScalePtzValue(move.y, 9974, 1000)).c_str());
        if (move.z != 0)
            return Format("%sRelativeZoom=%s", kPtzPath, Hex16(ScalePtzValue(move.z, 31424, 1000)).c_str());
        return kPtzPath;
    case PTZMoveKind::Continuous: return Format("%sContinuousPanTiltZoom=%d,%d,%d", kPtzPath, move.x, move.y, move.z);
    }
    return {};
}

std::string BuildSonyPresetCall(const CQVPTZPosition& preset, int speed)
{
    return Format("%sPresetCall=%d,%d", kPresetPath, GetPresetNumber(preset), ScalePtzValue(speed, 24, 100));
}

std::string BuildSonyPresetSet(const CQVPTZPosition& preset)
{
    return Format("%sPresetSet=%d,%s,off", kPresetPath, GetPresetNumber(preset),
                  CutEncodedName(UrlEncode(preset.GetName())).c_str());
}

std::string BuildSonyPresetClear(const CQVPTZPosition& preset)
{
    return Format("%sPresetClear=%d", kPresetPath, GetPresetNumber(preset));
}
