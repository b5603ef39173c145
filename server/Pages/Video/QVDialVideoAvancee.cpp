/*
 * Fills and reads a dialog with one column of fields per stream, index 0 and 1. The constructor
 * builds both columns and then asks for the values. ShowColumn fills a column from the
 * capabilities the device reports and from its stored settings, and hands bit rate control and
 * RTSP connection to helpers. SaveColumn goes the other way and writes the fields into the
 * device's TVideoSettings, leaving alone what the present codec cannot adjust. The controls hold
 * no state of their own worth keeping, so a column can be shown again after any save.
 */
#include "Pages/Video/QVDialVideoAvancee.h"

#include "Pages/Video/VideoStreams.h"
#include "Periphs/Drivers/ONVIF/QVPeriphONVIF.h"
#include "System/Text/Format.h"

#include <QButtonGroup>

namespace
{

// Upper end of the clamp in SaveColumn: a typed 250 is stored as 100, a typed 0 as 1.
constexpr int64_t kLongestGov = 100;

void TakeChoice(const CQVComboBox& list, int32_t& value)
{
    value = static_cast<int32_t>(list.GetValue(value));
}

void TakeBitRate(const CQVComboBox& list, int32_t& kilobits)
{
    // An empty list leaves the stored rate alone. The text is parsed, not the item's value,
    // because the list may be editable and hold a typed number. The cap comes before the cast, so
    // a huge number cannot turn negative.
    if (list.count() > 0)
        kilobits = static_cast<int32_t>(std::min<uint32_t>(ParseUInt32(list.GetText()), INT32_MAX));
}

} // namespace

// Needs both buttons to be set already. Qt treats radio buttons under one parent widget as a
// single exclusive set unless a button group holds them, so each pair gets its own group.
void CQVDialVideoAvancee::TRadioPair::Join()
{
    group = MakeChild<QButtonGroup>(yes);
    group->addButton(yes);
    group->addButton(no);
}

// Passing no value clears both buttons, which is how a codec without this choice is shown.
void CQVDialVideoAvancee::TRadioPair::Show(bool canYes, bool canNo, std::optional<bool> value) const
{
    yes->setEnabled(canYes);
    no->setEnabled(canNo);
    group->setExclusive(false); // or Qt would not let both be cleared
    // An empty optional equals neither true nor false, so both comparisons fail and both buttons
    // end up cleared.
    yes->setChecked(value == true);
    no->setChecked(value == false);
    group->setExclusive(true);
}

CQVDialVideoAvancee::CQVDialVideoAvancee(CQVMyApp& app, CQVPeriphBasic& device, CQVGUID stream, QWidget* parent)
    : StreamsDialog(app, device, stream, parent), m_onvif(dynamic_cast<CQVPeriphONVIF*>(&device))
{
    // The pointers in m_fields are uninitialised until AddColumn sets them, so both columns come
    // before ShowValues(). That call belongs here and not in the base constructor, from which the
    // overrides of this class could not be reached.
    AddColumn(0);
    AddColumn(1);
    ShowValues();
}

void CQVDialVideoAvancee::AddColumn(int index)
{
    TFields& fields = m_fields[index];
    Form image = AddGroup(index, "Image");
    AddCodec(image, index);
    fields.resolution = image.AddNameCombo(Name("resolution", index), "Résolution :");
    fields.quality = image.AddNameCombo(Name("quality", index), "Qualité :");
    fields.frameRate = image.AddNameCombo(Name("frameRate", index), "Fps :");

    Form rate = AddGroup(index, "Paramètres");
    fields.gov = rate.AddNumber(Name("gov", index), "GOV :");
    fields.maxBitRate = rate.AddNameCombo(Name("maxBitRate", index), "Débit max :");
    // Both mode buttons save and show again at once, because ShowRateControl decides from the mode
    // which of the fields around them can be used.
    fields.vbr.yes = rate.AddRadio(Name("vbr", index), "Débit variable", SaveAndShow());
    fields.vbrQuality = rate.AddNameCombo(Name("vbrQuality", index), "Qualité :");
    fields.vbr.no = rate.AddRadio(Name("cbr", index), "Débit constant", SaveAndShow());
    fields.vbr.Join();
    fields.cbrBitRate = rate.AddNameCombo(Name("cbrBitRate", index), "Débit :");
    Form priority = rate.AddRow("Priorité :");
    fields.frameRatePriority = {priority.AddRadio(Name("frameRatePriority", index), "Fps"),
                                priority.AddRadio(Name("qualityPriority", index), "Qualité")};
    fields.frameRatePriority.Join();

    Form network = AddGroup(index, "Réseau");
    AddPort(network, index);
    fields.connection = network.AddNameCombo(Name("connection", index), "Connexion :");
}

// A codec that serves one stream at a time is withheld while the other stream has it.
bool CQVDialVideoAvancee::OffersCodec(int index, std::string_view codec) const
{
    const TVideoCodecCaps& caps = FindVideoCodecCaps(m_device.GetDescriptor().video, index, codec);
    // 1 - index is the other stream. Its codec counts only while the second stream is in use, so a
    // codec left in unused settings blocks nothing. With maxStreams at 1 the codec is then refused
    // here, with 2 both streams may have it.
    const bool otherHasIt = m_device.UsesSecondStream() && m_device.GetVideoSettings(1 - index).codec == codec;
    return caps.supported && (!otherHasIt || caps.maxStreams >= 2);
}

// The current value is selected last, since it can only match an item that is already there. Each
// item carries its number, so SaveColumn does not depend on the label.
void CQVDialVideoAvancee::ShowChoices(CQVComboBox* list, const TCapabilityList& values, std::string (*describe)(int32_t),
                                      int32_t current)
{
    ResetList(list, !IsCapabilityListEmpty(values));
    for (const int32_t value : values.GetValues())
        list->AddItem(describe(value), value);
    list->SelectValue(current);
}

void CQVDialVideoAvancee::ShowBitRates(CQVComboBox* list, const TCapabilityList& values, TValueRange range, int32_t current)
{
    list->setEditable(range.max != TValueRange::kOpen);
    list->setInsertPolicy(QComboBox::NoInsert);
    if (list->isEditable())
        list->setCompleter(nullptr); // it would turn a typed 100 into 1000
    ShowChoices(list, values, GetBitRateLabel, current);
    // A stored rate that is not among the choices gets a line of its own at the top: with 1000 and
    // 2000 on offer, a stored 1500 comes first. The line has a label but no value, which is enough
    // because TakeBitRate reads the text. An empty list stays empty, so that TakeBitRate skips it.
    if (list->count() > 0 && list->currentIndex() < 0)
    {
        list->insertItem(0, ToQString(GetBitRateLabel(current)));
        list->setCurrentIndex(0);
    }
}

void CQVDialVideoAvancee::ShowColumn(int index, bool active)
{
    const TFields& fields = m_fields[index];
    const TVideoSettings& settings = m_device.GetVideoSettings(index);
    // An inactive column goes through the same steps with default capabilities, so it needs no
    // branch of its own.
    const TVideoCodecCaps caps = active ? GetAdjustableCaps(m_device, index) : TVideoCodecCaps{};
    ShowChoices(fields.resolution, caps.resolutions, DescribeResolution, settings.resolution);
    ShowChoices(fields.quality, caps.qualities, GetQualityLabel, settings.quality);
    ShowChoices(fields.frameRate, caps.frameRates, GetFrameRateLabel, settings.frameRate);
    EnableField(fields.gov, caps.gov);
    fields.gov->SetText(caps.gov ? std::to_string(settings.gov) : "");
    ShowBitRates(fields.maxBitRate, caps.maxBitRates, caps.maxBitRateRange, settings.maxBitRate);
    ShowRateControl(index, caps);
    ShowConnection(index, active);
}

void CQVDialVideoAvancee::ShowRateControl(int index, const TVideoCodecCaps& caps)
{
    const TFields& fields = m_fields[index];
    const TVideoSettings& settings = m_device.GetVideoSettings(index);
    const bool canVary = caps.vbrCbr == BitRateControl::Switchable || caps.vbrCbr == BitRateControl::VariableOnly;
    const bool canHold = caps.vbrCbr == BitRateControl::Switchable || caps.vbrCbr == BitRateControl::ConstantOnly;
    // With a single possible mode only its button is enabled; with none, both are cleared.
    fields.vbr.Show(canVary, canHold, canVary || canHold ? std::optional(settings.vbr) : std::nullopt);

    // Read from the button and not from the settings, so that a codec without rate control counts
    // as not variable even when the stored flag is set.
    const bool variable = fields.vbr.yes->isChecked();
    ShowChoices(fields.vbrQuality, caps.vbrQualities, GetQualityLabel, settings.vbrQuality);
    ShowBitRates(fields.cbrBitRate, caps.cbrBitRates, caps.cbrBitRateRange, settings.cbrBitRate);
    // Comes after both lists are filled, as filling sets their state too. In variable mode the
    // constant rate is greyed, otherwise the variable quality. The priority below follows the same
    // rule, but still shows its stored choice while greyed.
    EnableField(variable ? fields.cbrBitRate : fields.vbrQuality, false);
    const bool canPrefer = caps.cbrPriority && !variable;
    fields.frameRatePriority.Show(canPrefer, canPrefer, caps.cbrPriority ? std::optional(settings.cbrPriority) : std::nullopt);
}

void CQVDialVideoAvancee::ShowConnection(int index, bool active)
{
    CQVComboBox* list = m_fields[index].connection;
    list->clear();
    ShowField(list, m_onvif && active);
    if (!m_onvif || !active)
        return;
    list->AddItem(Translate("Automatique"), static_cast<int64_t>(kAutomaticTransport));
    list->AddItem("HTTP", static_cast<int64_t>(RtspTransport::HttpTunnel));
    list->AddItem("TCP", static_cast<int64_t>(RtspTransport::Interleaved));
    list->AddItem("UDP", static_cast<int64_t>(RtspTransport::Udp));
    // A stored transport that has no line here is shown as the automatic one, which is the first.
    if (!list->SelectValue(static_cast<int64_t>(m_onvif->GetRtspConnection(index))))
        list->setCurrentIndex(0);
}

// The controls still show the former codec's choices. The device mends what the new one does not offer.
void CQVDialVideoAvancee::SaveColumn(int index, const std::string& /*chosenCodec*/)
{
    const TFields& fields = m_fields[index];
    const TVideoCodecCaps caps = GetAdjustableCaps(m_device, index);
    TVideoSettings& settings = m_device.GetVideoSettings(index);
    if (m_onvif)
        m_onvif->SetRtspConnection(index, static_cast<RtspTransport>(fields.connection->GetValue()));
    // Without a selected line the resolution stays as it is.
    if (fields.resolution->currentIndex() >= 0)
        settings.SetResolution(static_cast<ResolutionId>(fields.resolution->GetValue()));
    TakeChoice(*fields.quality, settings.quality);
    TakeChoice(*fields.frameRate, settings.frameRate);
    TakeChoice(*fields.vbrQuality, settings.vbrQuality);
    // Both rates are stored whichever mode is chosen, so the one that is greyed now is still there
    // after a switch back.
    TakeBitRate(*fields.maxBitRate, settings.maxBitRate);
    TakeBitRate(*fields.cbrBitRate, settings.cbrBitRate);
    // These three tests keep a field that the codec lacks from overwriting its setting: a cleared
    // pair of buttons, for example, would be read as false.
    if (caps.gov)
        settings.gov = static_cast<int32_t>(std::clamp<int64_t>(fields.gov->GetNumber(), 1, kLongestGov));
    if (caps.vbrCbr != BitRateControl::None)
        settings.vbr = fields.vbr.yes->isChecked();
    if (caps.cbrPriority)
        settings.cbrPriority = fields.frameRatePriority.yes->isChecked();
}
