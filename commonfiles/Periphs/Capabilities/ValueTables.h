// What the small numbers of capabilities and settings mean, and the texts that stand for them. Any thread.
#pragma once

#include "Periphs/StreamSettings.h"

// A device's type code: its category in the top byte, the vendor in the next, the model in the low 16 bits.
using PeriphType = uint32_t;

enum class BrandIndex : int32_t
{
    None = -1,
    ACTi,
    Advantech,
    Agix,
    Aliansis,
    Arecont,
    AVTECH,
    Axis,
    Basler,
    Bosch,
    BlueEyeVideo,
    Brickcom,
    Canon,
    Digitus,
    DLink,
    Dynsa,
    Tovu,
    Eneo,
    Etrovision,
    FiberSenSys,
    FLIR,
    Generic,
    HIKVision,
    Hunt,
    IQinVision,
    Kamatec,
    Linkcom,
    Mobotix,
    NG,
    ONVIF,
    Optex,
    Panasonic,
    Pelco,
    PlusTek,
    Samsung,
    Siqura,
    Sony,
    Survision,
    Vivotek,
    Zavio,
    Count
};

std::string GetBrandName(BrandIndex brand);
BrandIndex GetBrandIndexOfType(PeriphType type);

// The numbers under which streams store their codec, 1 to 8. Any other number is the empty name, and any other name is 0.
std::string GetCodecName(int32_t index);
int32_t GetCodecIndex(std::string_view name);
std::string GetAudioCodecName(int32_t decoderIndex); // 0 to 3

// "undefined" for a value that has no label.
std::string GetQualityLabel(int32_t quality);
std::string GetRotationLabel(int32_t degrees);
std::string GetDisplayModeLabel(int32_t mode);
std::string GetFrameRateLabel(int32_t rate);
std::string GetBitRateLabel(int32_t kilobits);

// Older configurations hold small codes in place of degrees and of qualities. Any other value is answered as it is.
int32_t ConvertOldRotation(int32_t stored);
int32_t ConvertOldQuality(int32_t stored);
