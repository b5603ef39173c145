/*
 * Translates video settings into the numeric codes of the camera's parameters, as text made of
 * "&name=value" pieces. One entry point describes the kind of each stream, the other the encoder
 * blocks, where a table of forms tells the camera families apart. Small lookups turn sizes, rates
 * and qualities into codes, and a size without a code leaves its parameter out. Nothing is sent
 * from here, and the tables are constant, so a result depends only on the arguments.
 */
#include "Periphs/Drivers/Canon/CanonSettings.h"

#include "System/Text/Format.h"

#include <array>
#include <optional>

namespace
{

using Codes = std::initializer_list<std::pair<std::string_view, int>>;

// An absent key gives nullopt and not 0, because 0 is a real code, as for "160x120" in BuildCxx.
std::optional<int> Lookup(Codes codes, std::string_view key)
{
    for (const auto& [name, code] : codes)
    {
        if (name == key)
            return code;
    }
    return std::nullopt;
}

std::string Param(std::string_view name, int64_t value)
{
    return std::string(name) + FormatInt64(value);
}

// Only 30 and 70 have codes of their own; every other quality, 50 included, counts as the middle
// one, 3.
int QualityCode(int32_t quality)
{
    return quality == 30 ? 1 : quality == 70 ? 5 : 3;
}

// Returns at least 1, which KeyFrameCode needs for its division. A value above the slow-rate base
// counts as 1, and so does a negative one, which the cast makes very large; 0 means 30.
uint32_t EffectiveFrameRate(const TVideoSettings& settings)
{
    const auto rate = static_cast<uint32_t>(settings.frameRate);
    return rate > static_cast<uint32_t>(kSlowFrameRateBase) ? 1 : rate == 0 ? 30 : rate;
}

// The rate is the index into the table: 1 gives 7, 5 gives 4, 10 gives 2 and 15 gives 1. From 16
// up the code is 0, the same as for rate 0.
int FrameRateCode(int32_t frameRate)
{
    const auto rate = static_cast<uint32_t>(frameRate);
    constexpr std::array<int, 16> kCodes{0, 7, 6, 5, 4, 4, 3, 2, 2, 2, 2, 1, 1, 1, 1, 1};
    return rate >= kCodes.size() ? 0 : kCodes[rate];
}

int KeyFrameCode(const TVideoSettings& settings)
{
    const float seconds = static_cast<float>(settings.gov) / static_cast<float>(EffectiveFrameRate(settings));
    constexpr std::array<std::pair<float, int>, 6> kSteps{{{5.0f, 6}, {4.0f, 5}, {3.0f, 4}, {2.0f, 3}, {1.5f, 2}, {1.0f, 1}}};
    for (const auto& [threshold, code] : kSteps)
    {
        if (seconds >= threshold)
            return code;
    }
    return 0;
}

constexpr std::array<int32_t, 17> kBitRates{64,   128,  256,  384,  512,   768,   1024,  1536, 2048,
                                            3070, 4096, 6144, 8192, 10240, 12288, 14336, 16384};

// The code is the position in kBitRates plus 1: 64 gives 1 and 1024 gives 7. Inserting a rate
// anywhere but at the end would shift the codes after it.
std::optional<int> BitRateCode(int32_t kilobits)
{
    const auto found = std::ranges::find(kBitRates, kilobits);
    return found == kBitRates.end() ? std::nullopt : std::optional(static_cast<int>(found - kBitRates.begin()) + 1);
}

const Codes kAllSizeCodes{{"320x240", 1},   {"640x480", 2}, {"1280x960", 3}, {"480x270", 4}, {"960x540", 5},
                          {"1920x1080", 6}, {"320x180", 7}, {"640x360", 8},  {"1280x720", 9}};

// For MJPEG the size is told by the parameter's name, and the value that follows it is the
// quality.
struct TMjpegName
{
    std::string_view size;
    std::string_view name;
};
constexpr std::array<TMjpegName, 10> kMjpegNames{{{"160x120", "&dq01-0="},
                                                  {"320x240", "&dq02-0="},
                                                  {"640x480", "&dq03-0="},
                                                  {"1280x960", "&dq04-0="},
                                                  {"480x270", "&dq11-0="},
                                                  {"960x540", "&dq12-0="},
                                                  {"1920x1080", "&dq13-0="},
                                                  {"320x180", "&dq31-0="},
                                                  {"640x360", "&dq32-0="},
                                                  {"1280x720", "&dq33-0="}}};

// The defaults stand in for a stream that is not there. The MJPEG one is a complete parameter, the
// H.264 one a size code from kAllSizeCodes: 7, for mode 48, is 320x180.
struct TModeParams
{
    int mode;
    std::string_view parameters;
    std::string_view mjpegDefault;
    int h264Default;
};
constexpr std::array<TModeParams, 3> kModes{{{47, "&dp00=0&dr03=3&dr01=1", "&dq04-0=3", 1},
                                             {48, "&dp00=1&dr03=9&dr01=7", "&dq33-0=3", 7},
                                             {49, "&dp00=2&dr03=6&dr01=4", "&dq13-0=3", 4}}};

// What tells the forms of the video parameters apart.
struct TVideoForm
{
    bool modes;                          // the mode parameters and defaults
    bool mode49;                         // among them
    bool twoBlocks;                      // one H.264 block a stream, else one for the first H.264 stream
    bool secondFromB;                    // the single block may come from the second stream
    bool keyFrameSuffix;                 // "&dh05-0=" rather than "&dh05="
    bool keyFrame;                       // sent at all
    bool mxxRates;                       // the frame-rate and bit-rate codes of the Mxx form
    int dh10After;                       // 0 after the MJPEG quality, 1 between the blocks, -1 never
    int missingRate0;                    // the frame-rate code without a first H.264 stream
    int missingRate1;                    // without a second
    std::vector<std::string_view> sizes; // that J and E know; empty for all
    std::vector<std::string_view> h264Sizes;
};

// The forms are filled by position, so a field added to or moved within TVideoForm must be
// followed in each of them. BuildCanonVideoParams handles Cxx before it calls this.
const TVideoForm& GetVideoForm(CanonVideoForm form)
{
    static const std::vector<std::string_view> kM42Sizes{"320x240", "640x480", "1280x960", "320x180", "640x360", "1280x720"};
    static const TVideoForm kSxx{true, true, true, false, true, true, false, 0, 1, 1, {}, {}};
    static const TVideoForm kH43{true, true, true, false, true, true, false, 1, 0, 4, {}, {}};
    static const TVideoForm kM42{true, false, true, false, true, true, false, 0, 0, 0, kM42Sizes, kM42Sizes};
    static const TVideoForm kHxx{false,
                                 false,
                                 false,
                                 true,
                                 false,
                                 true,
                                 false,
                                 -1,
                                 0,
                                 0,
                                 {"320x240", "480x270", "960x540", "1920x1080"},
                                 {"480x270", "960x540", "1920x1080"}};
    static const TVideoForm kMxx{false,
                                 false,
                                 false,
                                 false,
                                 true,
                                 false,
                                 true,
                                 -1,
                                 0,
                                 0,
                                 {"160x120", "320x240", "640x480", "1280x960"},
                                 {"320x240", "640x480", "1280x960"}};
    switch (form)
    {
    case CanonVideoForm::H43: return kH43;
    case CanonVideoForm::M42: return kM42;
    case CanonVideoForm::Hxx: return kHxx;
    case CanonVideoForm::Mxx: return kMxx;
    case CanonVideoForm::Sxx:
    case CanonVideoForm::Cxx: break;
    }
    return kSxx;
}

bool Knows(const std::vector<std::string_view>& sizes, std::string_view size)
{
    return sizes.empty() || std::ranges::find(sizes, size) != sizes.end();
}

// Null means that no mode parameters or defaults are sent: the form has no modes, it lacks mode
// 49, or the mode is unknown.
const TModeParams* FindMode(const TVideoForm& form, int mode)
{
    if (!form.modes || (mode == 49 && !form.mode49))
        return nullptr;
    const auto found = std::ranges::find(kModes, mode, &TModeParams::mode);
    return found == kModes.end() ? nullptr : &*found;
}

// The suffix names the block, "-0" or "-1", and is repeated in the parameter names. A size that is
// unknown, or that the form does not list, is skipped while the rest of the block is still
// written.
std::string H264Block(const TVideoForm& form, const TVideoSettings& h264, std::string_view suffix)
{
    const std::string s(suffix);
    std::string text;
    if (const std::optional<int> size = Lookup(kAllSizeCodes, h264.resolutionText);
        size && Knows(form.h264Sizes, h264.resolutionText))
        text += Param("&dh03" + s + "=", *size);
    if (!form.mxxRates)
        text += Param("&dh04" + s + "=", FrameRateCode(h264.frameRate));
    else if (const auto rate = static_cast<uint32_t>(h264.frameRate); rate == 0 || rate > 6)
        text += Param("&dh04" + s + "=", rate == 0 || rate >= 16 ? 0 : rate >= 11 ? 1 : 2);
    if (form.keyFrame)
        text += Param(form.keyFrameSuffix ? "&dh05" + s + "=" : std::string("&dh05="), KeyFrameCode(h264));
    // Variable bit rate ends the block with a quality; the bit rate below belongs to the constant
    // mode only.
    if (h264.vbr)
        return text + "&dh00" + s + "=0" + Param("&dh01" + s + "=", QualityCode(h264.vbrQuality));
    text += "&dh00" + s + "=1";
    std::optional<int> bitRate = BitRateCode(h264.cbrBitRate);
    // In the Mxx form 32 takes code 0, just below the 1 of 64.
    if (form.mxxRates && h264.cbrBitRate == 32)
        bitRate = 0;
    if (form.mxxRates && h264.cbrBitRate > 4096)
        bitRate.reset();
    if (bitRate)
        text += Param("&dh02" + s + "=", *bitRate);
    return text;
}

// Fills the place of an absent H.264 stream in the two-block forms. For Sxx in mode 48 the second
// block becomes "&dh03-1=7&dh04-1=1".
std::string MissingBlock(const TModeParams* mode, std::string_view suffix, int rate)
{
    const std::string s(suffix);
    return (mode ? Param("&dh03" + s + "=", mode->h264Default) : std::string()) + Param("&dh04" + s + "=", rate);
}

std::string Mjpeg(const TVideoForm& form, const TVideoSettings* mjpeg, const TModeParams* mode)
{
    if (!mjpeg)
        return mode ? std::string(mode->mjpegDefault) : std::string();
    const auto name = std::ranges::find(kMjpegNames, mjpeg->resolutionText, &TMjpegName::size);
    if (name == kMjpegNames.end() || !Knows(form.sizes, mjpeg->resolutionText))
        return {}; // a quality without a name would land on the previous parameter
    return Param(name->name, QualityCode(mjpeg->quality));
}

// Any rotation other than 180 is sent as 2, and a device without rotations sends nothing.
std::string Rotation(const TCanonSettingsInput& input)
{
    return input.hasRotations ? (input.first.rotation == 180 ? "&da05=1" : "&da05=2") : "";
}

std::string BuildCxx(const TCanonSettingsInput& input)
{
    const std::optional<int> size = Lookup({{"160x120", 0}, {"320x240", 1}, {"640x480", 2}}, input.first.resolutionText);
    return (size ? Param("&db05-0=", *size) : std::string()) + Rotation(input);
}

// Of one stream, for the stream parameters.
std::string StreamKind(CanonStreamForm form, const TVideoSettings& settings, char number)
{
    const std::string index(1, number);
    if (settings.codec == kCodecH264)
        return "&ig10-" + index + "=" + (number == '0' ? "4" : form == CanonStreamForm::Hxx ? "4" : "5");
    if (settings.codec != kCodecMJPEG)
        return {};
    const Codes sxx{{"320x240", 1}, {"320x180", 1},  {"480x270", 1},  {"640x480", 2},  {"640x360", 2},
                    {"960x540", 2}, {"1280x960", 3}, {"1280x720", 3}, {"1920x1080", 3}};
    const Codes m42{{"320x240", 1}, {"320x180", 1}, {"640x480", 2}, {"640x360", 2}, {"1280x960", 3}, {"1280x720", 3}};
    const Codes hxx{{"320x240", 0}, {"480x270", 1}, {"960x540", 2}, {"1920x1080", 3}};
    // The chosen list is bound by reference to one of the three locals. An initializer_list does
    // not own its elements, so it must not be kept beyond this function.
    const Codes& classes = form == CanonStreamForm::Hxx ? hxx : form == CanonStreamForm::M42 ? m42 : sxx;
    std::string text;
    // A size outside the list drops this parameter, but the frame rate is still sent. For Hxx,
    // 960x540 at 15 on stream 0 gives "&ig10-0=2&ig11-0=15".
    if (const std::optional<int> size = Lookup(classes, settings.resolutionText))
        text = Param("&ig10-" + index + "=", *size);
    return text + "&ig11-" + index + "=" + FormatUInt32(EffectiveFrameRate(settings));
}

} // namespace

std::string BuildCanonStreamParams(CanonStreamForm form, const TCanonSettingsInput& input)
{
    if (form == CanonStreamForm::None)
        return {};
    const bool hxx = form == CanonStreamForm::Hxx;
    std::string text = StreamKind(form, input.first, '0');
    // An absent second stream is still written, as 0 for Hxx and 1 for the other forms, the same
    // values as the unused streams 2 to 4 get.
    text += input.second ? StreamKind(form, *input.second, '1') : hxx ? "&ig10-1=0" : "&ig10-1=1";
    return text + (hxx ? "&ig10-2=0&ig10-3=0&ig10-4=0" : "&ig10-2=1&ig10-3=1&ig10-4=1") +
           "&ig20-0=1&ig20-1=0&ig20-2=0&ig20-3=0&ig20-4=0";
}

std::string BuildCanonVideoParams(CanonVideoForm kind, const TCanonSettingsInput& input)
{
    if (kind == CanonVideoForm::Cxx)
        return BuildCxx(input);
    const TVideoForm& form = GetVideoForm(kind);
    const TVideoSettings& a = input.first;
    const TVideoSettings* b = input.second;
    const TVideoSettings* h0 = a.codec == kCodecH264 ? &a : nullptr;
    const TVideoSettings* h1 = b && b->codec == kCodecH264 ? b : nullptr;
    // One MJPEG stream at most is described, and the second is preferred when both streams use
    // that codec.
    const TVideoSettings* mjpeg = b && b->codec == kCodecMJPEG ? b : a.codec == kCodecMJPEG ? &a : nullptr;
    const TModeParams* mode = FindMode(form, input.displayMode);

    std::string text = mode ? std::string(mode->parameters) : std::string();
    text += Rotation(input) + Mjpeg(form, mjpeg, mode);
    if (!form.twoBlocks)
    {
        // The single block is written under "-0" even when the second stream supplies it, which
        // only the Hxx form allows. Without a usable H.264 stream the text ends after the MJPEG
        // part.
        const TVideoSettings* single = h0 ? h0 : form.secondFromB ? h1 : nullptr;
        return single ? text + H264Block(form, *single, "-0") : text;
    }
    if (form.dh10After == 0)
        text += "&dh10=2";
    // Both blocks are written whichever streams exist. With H.264 first and MJPEG second, Sxx
    // gives the mode, rotation and MJPEG parts, then "&dh10=2", a full "-0" block and a default
    // "-1" block.
    text += h0 ? H264Block(form, *h0, "-0") : MissingBlock(mode, "-0", form.missingRate0);
    if (form.dh10After == 1)
        text += "&dh10=2";
    text += h1 ? H264Block(form, *h1, "-1") : MissingBlock(mode, "-1", form.missingRate1);
    return text;
}
