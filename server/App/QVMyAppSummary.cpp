// config.xml: a summary of the configuration for people. Nothing reads it back, and its odd indentation and entities are kept for
// the tools that sites have built on it.
#include "App/AppModules.h"
#include "App/QVMyApp.h"
#include "Periphs/Capabilities/ValueTables.h"
#include "System/NativeText.h"
#include "System/Text/Text.h"
#include "platform/File.h"

namespace
{

// Builds the whole summary as one string in memory and writes it to disk in a single step at the
// end. The Summary object holds the text and the current indentation; the Write functions receive
// it by reference and append to it, so the order of their calls is the order of the elements. A
// container is given the code that writes its children, which keeps opening and closing tags
// paired. What a stream shows depends on its settings and on what the model's descriptor reports
// for the codec in use.
constexpr int kMinutesPerDay = 24 * 60;

std::string EscapeSummaryText(std::string_view text)
{
    // The ampersand must go first, because the later replacements bring in ampersands of their
    // own: "a<b&c" becomes "a<b&#38;c", then "a&#8249;b&#38;c". In another order the entities
    // would themselves be escaped.
    std::string escaped = ReplaceAll(text, "&", "&#38;");
    escaped = ReplaceAll(escaped, "\"", "&#34;");
    // These two codes are the single angle quotation marks, so a parser gives back look-alikes and
    // not the original signs.
    escaped = ReplaceAll(escaped, "<", "&#8249;");
    return ReplaceAll(escaped, ">", "&#8250;");
}

// The leading space lets several attributes be joined with + and put straight after an element's
// name. The value is escaped, the name is not.
std::string Attribute(const std::string& name, std::string_view value)
{
    return " " + name + "=\"" + EscapeSummaryText(value) + "\"";
}

class Summary
{
public:
    const std::string& GetText() const { return m_text; }

    // Writes the line as it stands, so text must be escaped before it comes here. The sum of the
    // tabs must not be negative: it would turn into a huge length for the string.
    void Line(const std::string& line, int extraTabs = 0) { m_text += std::string(m_tabs + extraTabs, '\t') + line + "\r\n"; }

    // Escapes the value but not the attributes, which should come from Attribute. An empty value
    // still gives an opening and a closing tag.
    void Leaf(const std::string& name, std::string_view value, const std::string& attributes = {}, int extraTabs = 0)
    {
        Line("<" + name + attributes + ">" + EscapeSummaryText(value) + "</" + name + ">", extraTabs);
    }

    void Number(const std::string& name, int64_t value) { Leaf(name, std::to_string(value)); }
    // Shows the value as unsigned: -1 comes out as 4294967295.
    void Count(const std::string& name, int32_t value) { Number(name, static_cast<uint32_t>(value)); }

    // Runs writeChildren once, one tab deeper, and restores the depth afterwards. endTabs shifts
    // the closing tag alone.
    template <class Body>
    void Container(const std::string& name, const std::string& attributes, Body writeChildren, int endTabs = 0)
    {
        Line("<" + name + attributes + ">");
        ++m_tabs;
        writeChildren();
        --m_tabs;
        Line("</" + name + ">", endTabs);
    }

    template <class List>
    void Names(const std::string& listName, const std::string& itemName, const List& items)
    {
        Container(listName, {}, [&] {
            for (const auto& item : items)
                Leaf(itemName, {}, Attribute("name", item->GetName()));
        });
    }

private:
    std::string m_text;
    int m_tabs = 0;
};

// The type is written in any case; what follows depends on both the mode and the model. A variable
// rate can show a quality, a constant one a bit rate and a priority.
void WriteRateControl(Summary& out, const CQVPeriphDescriptor& model, int stream, const TVideoSettings& video)
{
    out.Container("control", Attribute("type", video.vbr ? "vbr" : "cbr"), [&] {
        if (video.vbr && model.HasVbrQualities(stream, video.codec))
            out.Leaf("quality", GetQualityLabel(video.vbrQuality));
        if (!video.vbr && model.HasCbrBitRates(stream, video.codec))
            out.Count("bitrate", video.cbrBitRate);
        if (!video.vbr && model.HasCbrPriority(stream, video.codec))
            out.Leaf("priority", video.cbrPriority ? "framerate" : "quality");
    });
}

void WriteStream(Summary& out, const CQVPeriphBasic& unit, int stream)
{
    out.Number("port", unit.GetVideoPort(stream));
    // A unit on its default parameters shows just the port of the stream.
    if (unit.UsesDefaultParameters())
        return;
    const CQVPeriphDescriptor& model = unit.GetDescriptor();
    const TVideoSettings& video = unit.GetVideoSettings(stream);
    out.Leaf("codec", video.codec);
    if (model.HasResolutions(stream, video.codec))
        out.Leaf("resolution", video.resolutionText);
    if (model.HasQualities(stream, video.codec))
        out.Leaf("quality", GetQualityLabel(video.quality));
    if (model.HasFrameRates(stream, video.codec))
        out.Count("framerate", video.frameRate);
    if (model.HasGov(stream, video.codec))
        out.Count("gov", video.gov);
    if (model.HasMaxBitRates(stream, video.codec))
        out.Count("maxbitrate", video.maxBitRate);
    if (model.HasVbrCbr(stream, video.codec) != BitRateControl::None)
        WriteRateControl(out, model, stream, video);
}

void WriteVideos(Summary& out, const CQVPeriphBasic& unit)
{
    // The rotation is read from the first stream and written once for the unit, without the degree
    // sign: a label "90°" gives "90".
    if (!unit.UsesDefaultParameters() && unit.GetDescriptor().HasRotations())
        out.Leaf("rotation", ReplaceAll(GetRotationLabel(unit.GetVideoSettings(0).rotation), "°", ""));
    const std::string second = Attribute("stream", "2") + Attribute("use", std::to_string(unit.UsesSecondStream())) +
                               Attribute("remake", std::to_string(unit.RebuildsSecondStream()));
    for (const auto& video : *unit.GetVideoList(0))
    {
        out.Container("video", Attribute("stream", "1") + Attribute("name", video->GetName()),
                      [&] { WriteStream(out, unit, 0); });
        // The element for the second stream is written even when that stream is not used; it then
        // has no children, and its "use" attribute tells why.
        out.Container("video", second, [&] {
            if (unit.UsesSecondStream())
                WriteStream(out, unit, 1);
        });
    }
}

void WritePTZ(Summary& out, CQVPTZBasic& ptz)
{
    constexpr std::array kModeNames{"manual", "guardtour", "vcam", "view"};
    // The names must follow the order of the PTZMode values. The cast to an unsigned type turns a
    // negative mode into a large number, so one test catches values outside the table on either
    // side, and the type is then empty.
    const auto mode = static_cast<size_t>(ptz.GetMode());
    out.Container("ptz", Attribute("type", mode < kModeNames.size() ? kModeNames[mode] : ""), [&] {
        out.Names("presets", "preset", ptz.GetPositionList());
        if (ptz.GetMode() == PTZMode::GuardTour)
            out.Names("guardtours", "guardtour", ptz.GetTourList());
    });
}

// Describes the first object of the list alone; a null one means that no element is written.
void WriteAudio(Summary& out, const std::string& element, const CQVObject* first, const TAudioSettings& audio, bool hasBitRates)
{
    if (!first)
        return;
    out.Container(element, Attribute("name", first->GetName()), [&] {
        out.Leaf("codec", audio.codec);
        // The division drops the remainder: 64000 is shown as 64.
        if (hasBitRates)
            out.Leaf("bitrate", std::to_string(audio.bitRate / 1000), {}, 1);
    });
}

void WriteUnit(Summary& out, const CQVPeriphBasic& unit)
{
    const CQVPeriphDescriptor& model = unit.GetDescriptor();
    if (!unit.GetVideoList(0)->IsEmpty())
        out.Container("videos", {}, [&] { WriteVideos(out, unit); });
    if (unit.GetPTZ())
        WritePTZ(out, *unit.GetPTZ());
    const TAudioSettings& in = unit.GetAudioInSettings();
    const TAudioSettings& talk = unit.GetAudioOutSettings();
    WriteAudio(out, "audio-in", unit.GetAudioList().GetHead(), in, model.HasAudioInBitRates(in.codec));
    WriteAudio(out, "audio-out", unit.GetSpeakerList().GetHead(), talk, model.HasAudioOutBitRates(talk.codec));
    // The list decides whether the element appears, but the numbers in it are those of the model.
    if (unit.GetModuleIOList().IsEmpty())
        return;
    out.Container("io", {}, [&] {
        out.Number("inputs", model.io.inputs);
        out.Number("outputs", model.io.outputs);
        out.Number("configurable", model.io.configurable);
    });
}

void WriteAddress(Summary& out, const CQVPeriphBasic& unit)
{
    if (!unit.CanIP())
        return;
    out.Leaf("address", unit.GetAddress());
    out.Number("port", unit.GetPort());
}

void WriteStandingAlone(Summary& out, const CQVPeriphBasic& unit)
{
    WriteAddress(out, unit);
    if (unit.OffersDefaultParameters())
        out.Number("defaultparams", unit.UsesDefaultParameters());
    if (unit.GetDisplayMode() != CQVPeriphBasic::kNoDisplayMode)
        out.Leaf("view", GetDisplayModeLabel(unit.GetDisplayMode()));
    WriteUnit(out, unit);
}

// Three layouts are possible. A device without a child list is written directly; one with channels
// gives its address and then a "channel" element for each; one whose list is empty is written as
// its own single channel, so that its settings still appear.
void WriteDevice(Summary& out, const CQVPeriphBasic& device)
{
    const auto writeChannel = [&](const CQVPeriphBasic& unit) {
        out.Container("channel", Attribute("index", std::to_string(unit.GetChannelIndex())),
                      [&] { WriteStandingAlone(out, unit); });
    };
    const CQVListPeriphBasic* channels = device.GetChildList();
    if (!channels)
        return WriteStandingAlone(out, device);
    WriteAddress(out, device);
    for (const auto& channel : *channels)
        writeChannel(*channel);
    if (channels->IsEmpty())
        writeChannel(device);
}

void WriteSettings(Summary& out, const TServerSettings& settings)
{
    // A listener that is not active shows "-" in place of its port.
    const auto port = [](const TListenerSettings& listener) { return listener.active ? std::to_string(listener.port) : "-"; };
    out.Container("storage", {}, [&] {
        out.Leaf("path", settings.storagePath);
        // Whole units only: 1536 megabytes are shown as "1 Go", and less than 1024 as "0 Go".
        out.Leaf("freespace", std::to_string(settings.freeMegabytesMin / 1024) + " Go");
        // Zero minutes means no limit and gives "no". Otherwise whole days are shown: 10080 / 1440
        // gives "7 days", 2000 gives "1 days", and less than a day gives "0 days".
        out.Leaf("timelimit",
                 settings.retentionMinutes ? std::to_string(settings.retentionMinutes / kMinutesPerDay) + " days" : "no");
    });
    out.Container("network", {}, [&] {
        out.Leaf("vision", port(settings.realTime), Attribute("version", "4"));
        out.Leaf("mobile", port(settings.mobile));
        out.Leaf("http", port(settings.http));
        out.Leaf("rtsp", port(settings.rtsp));
    });
    out.Container("system", {}, [&] {
        out.Leaf("arch", "win64");
        out.Leaf("priority", settings.saveMemory ? "cpu" : "memory");
        out.Number("monitor", settings.useMonitor);
        out.Number("update", settings.checkUpdates);
        out.Number("startup", settings.startWithSession);
    });
}

} // namespace

// Changes nothing in the configuration and returns whether the file could be written. An atomic
// write replaces the file as a whole, so a reader does not meet half a summary.
bool CQVMyApp::ExportConfigXml(std::string_view path) const
{
    Summary out;
    const auto writeAll = [&] {
        out.Container("devices", {}, [&] {
            for (const auto& device : GetDeviceList())
                out.Container("device", Attribute("model", device->GetTypeName()), [&] { WriteDevice(out, *device); });
        });
        out.Names("users", "user", GetUserRightsList());
        WriteSettings(out, m_settings);
    };
    // The encoding declared here holds because TextToUtf8 converts the complete text just before
    // it is written.
    out.Line(R"(<?xml version="1.0" encoding="UTF-8"?>)");
    // The last argument sets the closing tag one tab in, although the opening tag has none.
    out.Container("config",
                  Attribute("application", GetName()) + Attribute("version", GetVersion().ToString()) +
                      Attribute("guid", GetGUID().ToString()),
                  writeAll, 1);

    // It lies beside copies of the configuration, which are the owner's only.
    return platform::WriteFileAtomically(ToNative(path), TextToUtf8(out.GetText()), platform::Privacy::OwnerOnly);
}
