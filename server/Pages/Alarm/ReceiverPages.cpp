/*
 * Implements the settings pages for links to alarm centres and for the alerts that use them. The
 * centre list creates a CQVAlarm of the selected protocol; a ReceiverPage then edits it, handling
 * the common fields itself and leaving the rest to FillOwn, FindOwnRefusal and StoreOwn of the
 * protocol's page. Data goes from the object to the fields in Fill, and back in Store once the
 * checks have passed. The cyclic code of the SIA page and both codes of the alert page can be
 * picked through ChooseEventCode, which runs a modal list.
 */
#include "Pages/Alarm/ReceiverPages.h"

#include "Alarm/QVAlarm.h"
#include "Automaton/Gates/QVPorteAlerts.h"
#include "Automaton/QVAutomate.h"
#include "Pages/Devices/DeviceFields.h"
#include "Pages/PortValidator.h"
#include "Pages/TextRules.h"
#include "Toolkit/Prompts.h"

#include <QHeaderView>
#include <limits>

namespace
{

// Stands for no format selected: it is neither 0 nor 1, so ChooseEventCode asks for a format
// first.
constexpr int64_t kNone = -1;
// 2147483647 / 60000 gives 35791 minutes, or 2147460000 ms; one minute more would pass the 32-bit
// limit.
constexpr int64_t kMaxMinutes = std::numeric_limits<int32_t>::max() / 60'000;

struct TReceiverType
{
    AlarmType type;
    std::string_view label; // not translated
};

constexpr TReceiverType kReceiverTypes[] = {{AlarmType::PFIG, "AzurSoft - PFIG"},
                                            {AlarmType::SIA, "SIA Standards - SIA"},
                                            {AlarmType::IMMIX, "SureView systems - IMMIX"}};

constexpr std::pair<SIAFormat, std::string_view> kFormats[] = {{SIAFormat::ContactID, "ADM-CID"}, {SIAFormat::DCS, "SIA-DCS"}};

CQVEdit* AddPort(Form& form, std::string_view name, std::string_view label)
{
    CQVEdit* port = form.AddNumber(name, label);
    // The pages cast the port to uint16_t, which keeps the low 16 bits, and FindRefusal tests only
    // the lower bound. The upper bound therefore rests on this validator.
    port->setValidator(MakeChild<PortValidator>(port));
    return port;
}

// Minutes that the link holds in milliseconds of 32 bits.
bool FitsMinutes(const CQVEdit& field)
{
    return field.GetNumber() <= kMaxMinutes;
}

} // namespace

CQVDialAlarmEvent::CQVDialAlarmEvent(QWidget* parent) : CQVDialog("Evénement", parent)
{
    Form form(this);
    m_codes = form.AddList("codes", {"Code", "Description"});
    m_codes->header()->resizeSection(0, 100);
    m_codes->setMinimumSize(400, 300);
    form.AddButtonRow().AddButton("ok", "OK", [this] { OnOK(); })->setDefault(true);
}

void CQVDialAlarmEvent::SetCodeSet(int32_t type, int32_t format)
{
    m_type = type;
    m_format = format;
}

// The list is rebuilt at each showing from the pair last given to SetCodeSet, so that call must
// come first.
void CQVDialAlarmEvent::showEvent(QShowEvent* event)
{
    m_codes->clear();
    // The format matters for type 2 alone; the other types are listed whatever it is.
    const bool known = m_type >= 1 && m_type <= 3 && (m_type != 2 || m_format == 0 || m_format == 1);
    if (known)
    {
        // A format of -1 can reach this point with a type other than 2, and is raised to 0 before
        // the cast.
        for (const auto& [code, description] :
             CQVAlarm::ListEventTypes(static_cast<AlarmType>(m_type), static_cast<SIAFormat>(std::max(m_format, 0))))
            m_codes->AddRow({code, description}, ToQString(code))->setTextAlignment(0, Qt::AlignCenter);
    }
    CQVDialog::showEvent(event);
}

void CQVDialAlarmEvent::OnOK()
{
    // OK without a selected row still closes the dialog and leaves m_code as it was, empty at
    // first.
    if (const QVariant code = m_codes->GetSelectedKey(); code.isValid())
        m_code = FromQString(code.toString());
    accept();
}

std::optional<std::string> ChooseEventCode(QWidget* parent, int32_t type, int32_t format)
{
    // The codes are those of a centre's protocol, and of SIA's format: without them there is nothing to choose from.
    if (type < static_cast<int32_t>(AlarmType::PFIG) || type > static_cast<int32_t>(AlarmType::IMMIX))
    {
        ShowMessage(parent, "Choisissez d'abord un télésurveilleur.");
        return std::nullopt;
    }
    if (type == static_cast<int32_t>(AlarmType::SIA) && format != 0 && format != 1)
    {
        ShowMessage(parent, "Choisissez d'abord le format des messages.");
        return std::nullopt;
    }
    CQVDialAlarmEvent dialog(parent);
    dialog.SetCodeSet(type, format);
    // OK without a row counts as a cancel, so callers get nothing and leave their field unchanged.
    if (!dialog.DoModal() || dialog.GetCode().empty())
        return std::nullopt;
    return dialog.GetCode();
}

CQVPropPageCentraleAlarme::CQVPropPageCentraleAlarme(CQVListAlarm& receivers)
    : CQVMyPropertyPage(kListPage), m_receivers(receivers)
{
    Form form(this);
    Form group = form.AddGroup("Télésurveilleur");
    m_types = group.Add<QTreeWidget>("types", {});
    m_types->setHeaderHidden(true);
}

void CQVPropPageCentraleAlarme::SetObject(const CQVTreeObject& /*node*/)
{
    m_types->clear();
    auto* root = MakeChild<QTreeWidgetItem>(m_types, QStringList{TranslateToQt("Télésurveilleur")});
    // The protocol is kept in the item's user data, where Add reads it back. The root holds None,
    // which Add refuses.
    root->setData(0, Qt::UserRole, static_cast<int>(AlarmType::None));
    for (const auto& [type, label] : kReceiverTypes)
        MakeChild<QTreeWidgetItem>(root, QStringList{ToQString(label)})->setData(0, Qt::UserRole, static_cast<int>(type));
    root->setExpanded(true);
    // Nothing stays selected after the rebuild, so the user has to pick a protocol before Add
    // accepts.
    m_types->setCurrentItem(nullptr);
    m_types->clearSelection();
}

CQVObject* CQVPropPageCentraleAlarme::Add()
{
    const QList<QTreeWidgetItem*> selected = m_types->selectedItems();
    const int type = selected.isEmpty() ? 0 : selected.front()->data(0, Qt::UserRole).toInt();
    // Refused before AddNew, so that a request without a protocol leaves the list of links
    // untouched.
    if (type == static_cast<int>(AlarmType::None))
    {
        Refuse("Choisissez d'abord le type de télésurveilleur dans la liste.");
        return nullptr;
    }
    CQVAlarm* link = m_receivers.AddNew();
    link->SetType(static_cast<AlarmType>(type));
    link->SetName(Translate("Nouveau télésurveilleur"));
    return link;
}

ReceiverPage::ReceiverPage(CQVListAlarm& receivers, std::string_view title)
    : CQVMyPropertyPage(kObjectPage), m_receivers(receivers)
{
    Form form(this);
    Form group = form.AddGroup(title);
    // The selected item of the host takes the name from the field while it is edited, before Store
    // writes it to the link.
    m_name = group.AddEdit("name", "Nom :", [this] { GetHost().SetSelectedItemText(m_name->GetText()); });
    Form settings = group.AddGroup("Paramètres");
    m_address = settings.AddEdit("address", "Adresse :");
    m_port = AddPort(settings, "port", "Port :");
    // Kept so that the constructors of the protocol pages, which run after this one, add their
    // fields below the common ones.
    m_fields = settings;
}

void ReceiverPage::SetObject(const CQVTreeObject& node)
{
    // Fill reads through m_link, so the link is looked up first.
    m_link = FindObject<CQVAlarm>(node);
    Fill();
}

// Answers the first reason found, or an empty view when the page can be stored. The common fields
// are checked before those of the protocol.
std::string_view ReceiverPage::FindRefusal() const
{
    if (const std::string_view refusal = FindNameRefusal(m_name->text()); !refusal.empty())
        return refusal;
    // Every protocol needs a place to reach: no empty, all-zero address and no port 0.
    if (m_address->text().trimmed().isEmpty() || ParseDottedAddress(m_address->GetText()) == 0u)
        return "Vous devez saisir une adresse IP.";
    if (m_port->text().isEmpty() || m_port->GetNumber() <= 0)
        return "Vous devez saisir numéro de port.";
    if (const std::string_view refusal = FindOwnRefusal(); !refusal.empty())
        return refusal;
    return AreWindows1252({m_address}) ? std::string_view() : kUnsupportedText;
}

void ReceiverPage::Fill()
{
    m_name->SetText(m_link->GetName());
    m_address->SetText(ShowAddress(m_link->GetAddress()));
    m_port->SetNumber(m_link->GetPort());
    // The protocol's part is virtual, so Fill must not be called from this class's constructor,
    // when the derived page does not exist yet.
    FillOwn(*m_link);
}

// All checks come before the first write, so a refused page leaves the link entirely as it was.
// StoreOwn relies on this: it narrows the minutes without testing them again.
bool ReceiverPage::Store()
{
    if (const std::string_view refusal = FindRefusal(); !refusal.empty())
        return Refuse(refusal);
    m_link->SetName(m_name->GetText());
    m_link->SetAddress(m_address->GetText());
    m_link->SetPort(static_cast<uint16_t>(m_port->GetNumber()));
    StoreOwn(*m_link);
    return true;
}

bool ReceiverPage::Delete(CQVObject* object)
{
    // An object of another class becomes null in the cast, and Delete receives that null.
    const bool deleted = m_receivers.Delete(dynamic_cast<CQVAlarm*>(object));
    // The page forgets the link only once it is really deleted; until then it is still being
    // edited.
    if (deleted)
        m_link = nullptr;
    return deleted;
}

CQVPropPagePFIG::CQVPropPagePFIG(CQVListAlarm& receivers) : ReceiverPage(receivers, "PFIG")
{
    m_transmitterId = m_fields->AddEdit("trid", "TRID :");
}

void CQVPropPagePFIG::FillOwn(const CQVAlarm& link)
{
    m_transmitterId->SetText(link.GetTRID());
}

void CQVPropPagePFIG::StoreOwn(CQVAlarm& link) const
{
    link.SetTRID(m_transmitterId->GetText());
}

// The cyclic code has no digit filter: SIA codes are letters.
CQVPropPageSIA::CQVPropPageSIA(CQVListAlarm& receivers) : ReceiverPage(receivers, "SIA")
{
    m_account = m_fields->AddEdit("account", "Numéro de compte :");
    m_format = m_fields->AddNameCombo("format", "Format :");
    for (const auto& [format, text] : kFormats)
        m_format->AddItem(text, static_cast<int64_t>(format));
    Form supervision = m_fields->AddRow();
    m_supervised = supervision.AddCheck("supervised", "Supervision de ligne :", [this] { EnablePeriods(); });
    m_supervision = supervision.AddNumber("supervision", {}, "minutes");
    Form test = m_fields->AddRow();
    m_tested = test.AddCheck("tested", "Test cyclique :", [this] { EnablePeriods(); });
    m_cyclicCode = test.AddEdit("cyclicCode", {});
    test.AddButton("chooseCode", "...", [this] { OnChooseCyclicCode(); });
    m_cyclicPeriod = test.AddNumber("cyclicPeriod", {}, "minutes");
    m_attempts = m_fields->AddNumber("attempts", "Nombre maximal de tentatives :");
}

void CQVPropPageSIA::FillOwn(const CQVAlarm& link)
{
    m_account->SetText(link.GetAccount());
    m_storedFormat = static_cast<int64_t>(link.GetFormat());
    // A stored format that the list does not offer leaves the combo without a selection. StoreOwn
    // hands m_storedFormat to GetValue for that case.
    if (!m_format->SelectValue(m_storedFormat))
        m_format->setCurrentIndex(-1);
    // No separate flag is read from the link: a period of 0 means off, and the box is derived from
    // it.
    m_supervised->setChecked(link.GetKeepAlive() != 0);
    m_supervision->SetNumber(link.GetKeepAlive());
    m_tested->setChecked(link.GetCyclic() != 0);
    m_cyclicPeriod->SetNumber(link.GetCyclic());
    m_cyclicCode->SetText(link.GetCyclicCode());
    m_attempts->SetNumber(link.GetMaxAttempts());
    // Must come last, as it judges the boxes and texts now in place: a period of 0 has its box
    // unticked, so its field ends up empty and disabled.
    EnablePeriods();
}

void CQVPropPageSIA::EnablePeriods()
{
    // The boxes themselves are not stored, only the periods, so unticking has to clear the text.
    // Ticking an empty period proposes 1 minute for the supervision and 60 for the test; a text
    // already there is kept.
    for (const auto& [box, period, start] : {std::tuple{m_supervised, m_supervision, "1"}, {m_tested, m_cyclicPeriod, "60"}})
    {
        EnableField(period, box->isChecked());
        if (!box->isChecked())
            period->clear();
        else if (period->text().isEmpty())
            period->SetText(start);
    }
    // The code is disabled but not cleared, so it survives unticking and ticking again, and
    // StoreOwn writes it either way.
    EnableField(m_cyclicCode, m_tested->isChecked());
}

// The account is checked by its length only.
std::string_view CQVPropPageSIA::FindOwnRefusal() const
{
    const qsizetype length = m_account->text().size();
    // Both ends are accepted: 3 and 16 characters pass, 2 and 17 are refused.
    if (length < 3 || length > 16)
        return "Le numéro de compte doit être compris entre 3 et 16 caractères hexadécimaux.";
    // Bounds the values that StoreOwn casts to int32_t: 35791 minutes pass, 35792 are refused.
    if (!FitsMinutes(*m_supervision) || !FitsMinutes(*m_cyclicPeriod))
        return DurationField::kTooLarge;
    return AreWindows1252({m_account, m_cyclicCode}) ? std::string_view() : kUnsupportedText;
}

void CQVPropPageSIA::StoreOwn(CQVAlarm& link) const
{
    link.SetAccount(m_account->GetText());
    link.SetFormat(static_cast<SIAFormat>(m_format->GetValue(m_storedFormat)));
    link.SetKeepAlive(static_cast<int32_t>(m_supervision->GetNumber()));
    link.SetCyclic(static_cast<int32_t>(m_cyclicPeriod->GetNumber()));
    link.SetCyclicCode(m_cyclicCode->GetText());
    // The number of attempts has no check in FindOwnRefusal, so it is clamped before the cast:
    // 3000000000 is stored as 2147483647.
    link.SetMaxAttempts(
        static_cast<int32_t>(std::clamp<int64_t>(m_attempts->GetNumber(), 0, std::numeric_limits<int32_t>::max())));
}

void CQVPropPageSIA::OnChooseCyclicCode()
{
    // Takes the format now selected on the page, even if it is not stored yet. An index below 0
    // means that none is selected.
    const int64_t format = m_format->currentIndex() < 0 ? kNone : m_format->GetValue();
    if (const auto code = ChooseEventCode(this, static_cast<int32_t>(AlarmType::SIA), static_cast<int32_t>(format)))
        m_cyclicCode->SetText(*code);
}

CQVPropPageIMMIX::CQVPropPageIMMIX(CQVListAlarm& receivers) : ReceiverPage(receivers, "IMMIX")
{
    m_sNumber = m_fields->AddEdit("sNumber", "S number :");
    m_keepAlive = m_fields->AddNumber("keepAlive", "Signal de vie :", "minutes");
    m_keepAlivePort = AddPort(*m_fields, "keepAlivePort", "Port du signal de vie :");
}

void CQVPropPageIMMIX::FillOwn(const CQVAlarm& link)
{
    m_sNumber->SetText(link.GetSNumber());
    m_keepAlive->SetNumber(link.GetKeepAlive());
    m_keepAlivePort->SetNumber(link.GetKeepAlivePort());
}

std::string_view CQVPropPageIMMIX::FindOwnRefusal() const
{
    if (m_sNumber->text().isEmpty())
        return "Le Snumber ne doit pas être vide.";
    // The same bound as on the SIA page, needed before StoreOwn narrows the number to int32_t.
    if (!FitsMinutes(*m_keepAlive))
        return DurationField::kTooLarge;
    return AreWindows1252({m_sNumber}) ? std::string_view() : kUnsupportedText;
}

void CQVPropPageIMMIX::StoreOwn(CQVAlarm& link) const
{
    link.SetSNumber(m_sNumber->GetText());
    link.SetKeepAlive(static_cast<int32_t>(m_keepAlive->GetNumber()));
    link.SetKeepAlivePort(static_cast<uint16_t>(m_keepAlivePort->GetNumber()));
}

// Codes may be letters (SIA) or digits (Contact ID), so they have no digit filter.
CQVPropPageAlertTele::CQVPropPageAlertTele(const TLogicModules& modules) : AlertGatePage(modules, "Alerte télésurveilleur")
{
    Form centre = Group().AddGroup("Télésurveilleur");
    m_link = ObjectChoice(*centre.AddNameCombo("link", "Télésurveilleur :"), "----------");
    m_zone = centre.AddNumber("zone", "Zone :");
    Form set = centre.AddRow("Code set :");
    m_setCode = set.AddEdit("setCode", {});
    // The button passes the field to fill, so the set and reset codes share ChooseCode.
    set.AddButton("chooseSetCode", "...", [this] { ChooseCode(m_setCode); });
    Form reset = centre.AddRow("Code reset :");
    m_resetCode = reset.AddEdit("resetCode", {});
    reset.AddButton("chooseResetCode", "...", [this] { ChooseCode(m_resetCode); });
}

void CQVPropPageAlertTele::FillOwn(const TLogicModules& modules, const CQVPorteTELEALERT& gate)
{
    // The choices are taken from the current list of receivers at each filling, with the gate's
    // own centre given as the selection.
    m_link.Fill(modules.receivers, gate.GetAlarm());
    const CQVAlarmEvent& event = gate.GetAlarmEvent();
    m_setCode->SetText(event.GetSetCode());
    m_resetCode->SetText(event.GetResetCode());
    m_zone->SetText(event.GetZone());
}

std::string_view CQVPropPageAlertTele::FindOwnRefusal() const
{
    return AreWindows1252({m_zone, m_setCode, m_resetCode}) ? std::string_view{} : kUnsupportedText;
}

void CQVPropPageAlertTele::StoreOwn(CQVPorteTELEALERT& gate)
{
    const CQVAlarm* link = GetChosenLink();
    // The gate refers to its centre by GUID and not by pointer; a default GUID is written when
    // none is chosen.
    gate.SetAlarm(link ? link->GetGUID() : CQVGUID());
    // A reference to the gate's own event, so the setters below change the gate directly.
    CQVAlarmEvent& event = gate.GetAlarmEvent();
    event.SetZone(m_zone->GetText());
    event.SetSetCode(m_setCode->GetText());
    event.SetResetCode(m_resetCode->GetText());
}

const CQVAlarm* CQVPropPageAlertTele::GetChosenLink() const
{
    // Looked up again at each call, so the page holds no pointer to a link that may be deleted
    // from the list.
    return GetModules().receivers.FindByGUID(m_link.GetSelected());
}

// The list follows the centre chosen on the page, stored or not.
void CQVPropPageAlertTele::ChooseCode(CQVEdit* field)
{
    const CQVAlarm* link = GetChosenLink();
    // Without a centre, the type -1 makes ChooseEventCode ask for one instead of opening an empty
    // list.
    const int32_t type = link ? static_cast<int32_t>(link->GetType()) : -1;
    const int32_t format = link ? static_cast<int32_t>(link->GetFormat()) : -1;
    if (const auto code = ChooseEventCode(this, type, format))
        field->SetText(*code);
}
