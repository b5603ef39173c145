// Every type code of the factory, written out as what an operator and the streams get from it: the class, the descriptor in
// each display mode, the streams that it makes and its channels. DeviceRows.txt holds that text; a row of a model table that
// changes shape must leave it as it stands, and a change that means to alter a model rewrites it with TOVU_WRITE_DEVICE_ROWS=1.
#include "Periphs/Drivers/DriverTables.h"
#include "Periphs/QVListPeriphBasic.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "System/Text/Format.h"
#include "support/Places.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iomanip>
#include <sstream>

namespace
{

// Relative to the source tree; test::SourcePath turns it into the full path.
constexpr std::string_view kRowsFile = "tests/commonfiles/Periphs/Model/DeviceRows.txt";

// The names hold Windows-1252 bytes; the file stays ASCII.
std::string Quoted(std::string_view text)
{
    std::string quoted = "\"";
    for (const char c : text)
    {
        // Plain char may be signed, and a byte such as 0xB5 would then be negative: the comparison
        // with 0x20 would still catch it, but the shift below would give an index outside the
        // digits.
        const auto byte = static_cast<unsigned char>(c);
        // Quotes and backslashes are escaped as well, so the end of a name stays unambiguous.
        // "G.711" followed by the byte 0xB5 is written as "G.711\xb5".
        if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\')
        {
            constexpr std::string_view kDigits = "0123456789abcdef";
            quoted += "\\x";
            quoted += kDigits[byte >> 4];
            quoted += kDigits[byte & 15];
        }
        else
            quoted += c;
    }
    return quoted + "\"";
}

std::string Hex(uint32_t value)
{
    // A stream of its own keeps the hex and fill settings from leaking into the caller's output,
    // where counts must stay decimal.
    std::ostringstream out;
    out << "0x" << std::hex << std::setw(8) << std::setfill('0') << value;
    return out.str();
}

std::string ListOf(const TCapabilityList& list)
{
    std::string text = "[";
    // The text already holds the bracket, so a size above 1 means that a value precedes this one:
    // {30, 25} gives [30,25] and an empty list gives [].
    for (const int32_t value : list.GetValues())
        text += (text.size() > 1 ? "," : "") + FormatInt32(value);
    return text + "]";
}

std::string RangeOf(const TValueRange& range)
{
    return FormatInt32(range.min) + ".." + FormatInt32(range.max);
}

// Only what differs from an empty entry, so that the file stays short enough to read.
void WriteCodec(std::ostream& out, std::string_view slots, const TVideoCodecCaps& caps)
{
    // An untouched entry writes no line at all. Once anything differs, on= and max= are written
    // even at their defaults.
    if (caps == TVideoCodecCaps{})
        return;
    // Each list is compared with that of a fresh entry rather than with an empty list, so a
    // default that holds values is not written out either.
    const TVideoCodecCaps empty;
    out << "  " << slots << " on=" << caps.supported << " max=" << caps.maxStreams;
    const auto list = [&](std::string_view name, const TCapabilityList& value, const TCapabilityList& none) {
        if (value != none)
            out << ' ' << name << '=' << ListOf(value);
    };
    const auto range = [&](std::string_view name, const TValueRange& value) {
        if (value != TValueRange{})
            out << ' ' << name << '=' << RangeOf(value);
    };
    list("res", caps.resolutions, empty.resolutions);
    list("q", caps.qualities, empty.qualities);
    list("fps", caps.frameRates, empty.frameRates);
    if (caps.gov)
        out << " gov";
    list("maxbr", caps.maxBitRates, empty.maxBitRates);
    // Shares its name with the list above; the form tells them apart, as in maxbr=[4096,2048]
    // against maxbr=64..4096.
    range("maxbr", caps.maxBitRateRange);
    if (caps.vbrCbr != BitRateControl::None)
        out << " vbrcbr=" << static_cast<int>(caps.vbrCbr);
    list("vbrq", caps.vbrQualities, empty.vbrQualities);
    list("cbr", caps.cbrBitRates, empty.cbrBitRates);
    range("cbr", caps.cbrBitRateRange);
    if (caps.cbrPriority)
        out << " priority";
    out << '\n';
}

// The slots of a codec that hold the same capabilities share a line.
void WriteCodecSlots(std::ostream& out, std::string_view codec, const std::array<TVideoCodecCaps, TVideoCaps::kSlots>& slots)
{
    // Marks the slots that an earlier line has already named. If slots 0 and 2 are equal and 1
    // differs, the codec gets one line for /0,2 and one for /1.
    std::array<bool, TVideoCaps::kSlots> written{};
    for (size_t slot = 0; slot < slots.size(); ++slot)
    {
        if (written[slot])
            continue;
        std::string names = Quoted(codec) + "/" + std::to_string(slot);
        for (size_t other = slot + 1; other < slots.size(); ++other)
        {
            if (!written[other] && slots[other] == slots[slot])
            {
                names += "," + std::to_string(other);
                written[other] = true;
            }
        }
        WriteCodec(out, names, slots[slot]);
    }
}

void WriteVideo(std::ostream& out, const TVideoCaps& video)
{
    out << "  video channels=" << video.channelCount << " streams=" << video.streamCount
        << " modes=" << ListOf(video.displayModes) << " rotations=" << ListOf(video.rotations) << '\n';
    for (size_t codec = 0; codec < kVideoCodecs.size(); ++codec)
        WriteCodecSlots(out, kVideoCodecs[codec], video.codecs[codec]);
    WriteCodec(out, "spare", video.spare);
}

void WriteAudio(std::ostream& out, std::string_view direction, const TAudioCaps& audio)
{
    // The line is written even when no codec follows, so a device without sound still shows its
    // channel count.
    out << "  " << direction << " channels=" << audio.channelCount;
    for (size_t codec = 0; codec < kAudioCodecs.size(); ++codec)
    {
        const TAudioCodecCaps& caps = audio.codecs[codec];
        if (caps != TAudioCodecCaps{})
        {
            out << ' ' << Quoted(kAudioCodecs[codec]) << " on=" << caps.supported << " hz=" << ListOf(caps.sampleRates)
                << " bits=" << ListOf(caps.bitRates);
        }
    }
    out << '\n';
}

void WriteStreams(std::ostream& out, CQVPeriphBasic& device)
{
    for (const int stream : {0, 1})
    {
        // A stream may have no list or an empty one; both are left out, so a missing line means
        // that no video object was made.
        const auto* list = device.GetVideoList(stream);
        if (!list || list->GetSize() == 0)
            continue;
        out << "  made " << stream << ' ' << Quoted(device.GetVideoSettings(stream).codec) << ':';
        for (const auto& video : *list)
            out << ' ' << video->GetClassName();
        out << '\n';
    }
}

void WriteDevice(std::ostream& out, CQVPeriphBasic& device, std::string_view indent);

void WriteDescriptor(std::ostream& out, CQVPeriphBasic& device)
{
    const CQVPeriphDescriptor& descriptor = device.GetDescriptor();
    out << "  identity " << Hex(descriptor.identity.type) << ' ' << Quoted(descriptor.identity.name)
        << " firmware=" << Quoted(descriptor.identity.testedFirmware) << " channel=" << device.IsChannel()
        << " ip=" << device.CanIP() << '\n';
    WriteVideo(out, descriptor.video);
    WriteAudio(out, "in", descriptor.audioIn);
    WriteAudio(out, "out", descriptor.audioOut);
    const TPTZCaps& ptz = descriptor.ptz;
    const TIOCaps& io = descriptor.io;
    // The seven PTZ flags run together as digits in the order given here: pan/tilt and zoom alone
    // read 1100000. Reordering them changes every row of the file.
    out << "  ptz " << ptz.panTilt << ptz.zoom << ptz.relative << ptz.continuous << ptz.absolute << ptz.preposition << ptz.center
        << " io " << io.inputs << ' ' << io.outputs << ' ' << io.configurable << ' ' << io.analogInputs << ' ' << io.analogOutputs
        << " sip " << descriptor.sipAudioIn << descriptor.sipAudioOut << '\n';
}

void WriteDevice(std::ostream& out, CQVPeriphBasic& device, std::string_view indent)
{
    // Gathered in a buffer first, so that the indent can be put before whole lines, including
    // those that a nested channel has already indented for itself.
    std::ostringstream block;
    block << device.GetClassName() << ' ' << Quoted(device.GetTypeName()) << '\n';
    // Written before CreateObjects and the display modes act on the device, so this part shows the
    // descriptor as the factory made it.
    WriteDescriptor(block, device);
    device.CreateObjects(true);
    WriteStreams(block, device);
    for (const int32_t mode : device.GetDescriptor().video.displayModes.GetValues())
    {
        // The modes are set one after another on the same device, without a fresh one in between.
        // What is written for a mode may therefore depend on those before it, and so does the
        // state in which the channels below are written.
        device.SetDisplayMode(mode);
        device.ApplySettings();
        block << "  in mode " << mode << ":\n";
        WriteVideo(block, device.GetDescriptor().video);
    }
    if (const CQVListPeriphBasic* channels = device.GetChildList())
    {
        for (const auto& channel : *channels)
        {
            block << "  channel ";
            WriteDevice(block, *channel, "  ");
        }
    }
    std::istringstream lines(block.str());
    std::string line;
    bool first = true;
    while (std::getline(lines, line))
    {
        // The first line continues what the caller has begun, the type code or the word "channel",
        // so only the later lines take the indent.
        out << (first ? std::string_view() : indent) << line << '\n';
        first = false;
    }
}

std::string WriteAllRows()
{
    std::ostringstream out;
    const std::vector<PeriphType> listed = GetDeviceFactory().GetCatalogueTypeCodes();
    for (const PeriphType type : GetDeviceFactory().GetTypeCodes())
    {
        const auto device = GetDeviceFactory().CreateByType(type);
        // A hidden code can be made but is not in the catalogue; it gets a row all the same.
        out << Hex(type) << (std::ranges::count(listed, type) ? " listed " : " hidden ");
        WriteDevice(out, *device, {});
    }
    return out.str();
}

// The first line where the two texts part, for the message.
std::string FirstDifference(const std::string& expected, const std::string& actual)
{
    std::istringstream a(expected), b(actual);
    std::string left, right;
    for (int line = 1;; ++line)
    {
        // Both reads happen before either result is tested. Joined in one condition, a failed
        // first read would skip the second and the texts would fall out of step.
        const bool moreLeft = static_cast<bool>(std::getline(a, left));
        const bool moreRight = static_cast<bool>(std::getline(b, right));
        // Also reached when the texts differ only in a final newline, which getline does not
        // report; the message is then empty.
        if (!moreLeft && !moreRight)
            return {};
        if (!moreLeft || !moreRight || left != right)
            return "line " + std::to_string(line) + "\n  file: " + left + "\n  now:  " + right;
    }
}

TEST(DeviceRows, EveryTypeCodeMakesTheDeviceThatTheRowsFileWritesDown)
{
    const std::string actual = WriteAllRows();
    const std::string path = test::SourcePath(kRowsFile);
    // The rewrite comes before the read, so a run with this variable compares the new text with
    // itself. Its result says nothing about whether the change was wanted; the difference in the
    // rows file does.
    if (std::getenv("TOVU_WRITE_DEVICE_ROWS"))
        test::WriteFile(path, actual);
    const std::string expected = test::ReadFile(path);
    ASSERT_FALSE(expected.empty()) << path;
    // Compared inside EXPECT_TRUE because EXPECT_EQ would print both texts in full on a failure.
    EXPECT_TRUE(expected == actual) << FirstDifference(expected, actual);
}

} // namespace
