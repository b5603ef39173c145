/*
 * Fills a form from a port name and its serial settings, and reads the settings back from the
 * widgets. The combo boxes hold each choice as a number, an enum's value included, which ReadCombo
 * casts back to the setting's type. The settings given at the start are kept in m_given, so that
 * values the form cannot express survive the round trip.
 */
#include "Pages/Devices/QVDialConfigCOM.h"

#include "System/NativeText.h"

#include <QDir>

using platform::LineControl;
using platform::Parity;
using platform::StopBits;

namespace
{

QStringList ListSerialPorts()
{
    const QStringList patterns{ToQString("ttyS*"), ToQString("ttyUSB*"), ToQString("ttyACM*")}; // not translated
    // Device nodes are not regular files, so QDir lists them only with the System filter. The
    // order is that of the text, whatever the order of the patterns: ttyS10 comes before ttyS2.
    return QDir(ToQString("/dev")).entryList(patterns, QDir::System, QDir::Name);               // not translated
}

// A stored "COM1" names the first serial device, which the dialog shows by its name in /dev, as the list does.
QString GetShownPortName(std::string_view name)
{
    // No port chosen yet: the edit stays empty and no device path is looked up.
    if (name.empty())
        return {};
    constexpr std::string_view kDevices = "/dev/"; // not translated
    const std::string path = FromNative(platform::GetSerialDevicePath(ToNative(name)));
    // "/dev/ttyS0" is shown as "ttyS0"; a path outside /dev is shown whole.
    return ToQString(path.starts_with(kDevices) ? std::string_view(path).substr(kDevices.size()) : std::string_view(path));
}

CQVComboBox* AddNumberCombo(Form& form, Form::Text name, Form::Text label, std::initializer_list<int> numbers, int64_t selected)
{
    CQVComboBox* combo = form.AddNameCombo(name, label);
    for (const int number : numbers)
        combo->AddItem(std::to_string(number), number);
    combo->SelectValue(selected);
    return combo;
}

template <class Value>
Value ReadCombo(const CQVComboBox& combo, Value given)
{
    // The given setting goes along as the fallback: a speed of 250000, which is not in the list,
    // is returned as 250000 if the operator picks nothing else.
    return static_cast<Value>(combo.GetValue(static_cast<int64_t>(given)));
}

LineControl ReadLine(const QCheckBox& box, LineControl given)
{
    if (!box.isChecked())
        return LineControl::Off;
    // A check box knows two states only. A given value other than Off and On is therefore kept as
    // long as the box ends up ticked; unticking it gives Off.
    return given == LineControl::Off ? LineControl::On : given;
}

} // namespace

CQVDialConfigCOM::CQVDialConfigCOM(QWidget* parent, std::string_view portName, const platform::SerialSettings& settings)
    : CQVDialog("Configuration COM", parent), m_given(settings)
{
    Form form(this);
    m_port = form.AddNameCombo("port", "Port COM :");
    // Editable, so that a port which is not plugged in or not listed can still be named.
    m_port->setEditable(true);
    m_port->addItems(ListSerialPorts());
    // Has to follow addItems: Qt selects the first item added to an empty combo box, and its text
    // would replace the given name.
    m_port->setEditText(GetShownPortName(portName));

    m_speed = AddNumberCombo(
        form, "speed", "Bits par seconde :",
        {75, 110, 134, 150, 300, 600, 1200, 1800, 2400, 4800, 7200, 9600, 14400, 19200, 38400, 57600, 115200, 128000},
        settings.speed);
    m_dataBits = AddNumberCombo(form, "dataBits", "Bits de données :", {4, 5, 6, 7, 8}, settings.dataBits);

    m_parity = form.AddCombo("parity", "Parité :");
    // The first pair spells out its type so that the list's type can be deduced; the others follow
    // it.
    for (const auto& [text, parity] : {std::pair{"Paire", Parity::Even},
                                       {"Impaire", Parity::Odd},
                                       {"Aucune", Parity::None},
                                       {"Marque", Parity::Mark},
                                       {"Espace", Parity::Space}})
        m_parity->AddItem(text, static_cast<int64_t>(parity));
    m_parity->SelectValue(static_cast<int64_t>(settings.parity));

    m_stopBits = form.AddCombo("stopBits", "Bits d'arrêt :", {"1", "1,5", "2"}); // in the order of StopBits
    // The texts carry no explicit value, so the enum's number has to match the position in the
    // list.
    m_stopBits->SelectValue(static_cast<int64_t>(settings.stopBits));

    m_dtr = form.AddCheck("dtr", "Contrôle DTR");
    m_dtr->setChecked(settings.dtr != LineControl::Off);
    m_rts = form.AddCheck("rts", "Contrôle RTS");
    m_rts->setChecked(settings.rts != LineControl::Off);
    form.AddButtonRow().AddButton("ok", "OK", [this] { accept(); })->setDefault(true);
}

platform::SerialSettings CQVDialConfigCOM::GetSettings() const
{
    return {.speed = ReadCombo(*m_speed, m_given.speed),
            .dataBits = ReadCombo(*m_dataBits, m_given.dataBits),
            .stopBits = ReadCombo(*m_stopBits, m_given.stopBits),
            .parity = ReadCombo(*m_parity, m_given.parity),
            .dtr = ReadLine(*m_dtr, m_given.dtr),
            .rts = ReadLine(*m_rts, m_given.rts)};
}
