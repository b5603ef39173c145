/*
 * Moves the settings of the connectors between their filters and the form. The base page calls
 * LoadFields while it fills the controls, and StoreFields once the name and the stream are stored;
 * it does neither without a filter. ACIC and SURVISION share ServerFields, whose check box decides
 * whether the address counts at all, while the SafeZone page picks its fields by variant and
 * restarts its preview when the variant changes.
 */
#include "Pages/Analytics/ConnectorPages.h"

#include "Analyse/QVBubbleFilterAnalyseConnectors.h"
#include "Pages/Devices/DeviceFields.h"
#include "Pages/PortValidator.h"
#include "Pages/TextRules.h"
#include "Site/QVUserRights.h"
#include "System/Text/Format.h"

namespace
{

void ShowPort(CQVEdit& field, uint16_t port)
{
    field.SetText(FormatUInt16(port));
}

// Only what the variant uses is enabled; what it does not is emptied.
void EnableUsed(CQVEdit& field, bool used, std::string_view value)
{
    field.setEnabled(used);
    field.SetText(used ? value : std::string_view());
}

} // namespace

// The filter comes through a function, not a pointer, because none is bound yet when the page is
// built and SetObject binds another later. Without withIds the two id fields stay null, which the
// later methods test before they use them.
ServerFields::ServerFields(Form& form, std::string_view checkText, bool withIds, TFilter filter) : m_filter(std::move(filter))
{
    m_server = form.AddCheck("server", checkText, [this] { OnServerClicked(); });
    Form group = form.AddGroup("Paramètres serveur", "serverGroup");
    m_group = group.GetWidget();
    Form row = group.AddRow();
    m_address = row.AddEdit("address", "Adresse :");
    m_port = AddPortField(row, "port");
    if (withIds)
    {
        Form ids = group.AddRow();
        m_externalId = ids.AddEdit("externalId", "Id externe :");
        m_streamId = ids.AddEdit("streamId", "Id flux :");
    }
}

void ServerFields::Load()
{
    if (const CQVBubbleFilterAnalyseRemote* filter = m_filter())
        m_server->setChecked(filter->GetMode() == 1);
    // Called outright, because Qt gives no toggled signal when the box already has the wanted
    // state, and no clicked signal from setChecked; the fields must still show the new filter.
    OnServerClicked();
}

void ServerFields::OnServerClicked()
{
    const CQVBubbleFilterAnalyseRemote* filter = m_filter();
    if (!filter)
        return;
    // The fields are refilled from the filter, not from what was typed. An address typed but not
    // yet stored is emptied when the box is cleared, and ticking it again brings back the address
    // that the filter holds.
    const bool server = m_server->isChecked();
    m_group->setEnabled(server);
    EnableUsed(*m_address, server, ShowAddress(filter->GetAddress()));
    EnableUsed(*m_port, server, FormatUInt16(filter->GetPort()));
    if (const auto* acic = dynamic_cast<const CQVBubbleFilterAnalyseACIC*>(filter); acic && m_externalId)
    {
        EnableUsed(*m_externalId, server, acic->GetExternalId());
        EnableUsed(*m_streamId, server, acic->GetStreamId());
    }
}

// Storing the emptied fields would replace the defaults that mode 0 sets with an empty address and port 0.
void ServerFields::Store(CQVBubbleFilterAnalyseRemote& filter) const
{
    const bool server = m_server->isChecked();
    filter.SetMode(server ? 1 : 0);
    if (!server)
        return;
    filter.SetAddress(StoreAddress(m_address->GetText(), filter.GetAddress()));
    filter.SetPort(ReadPortField(*m_port));
    if (auto* acic = dynamic_cast<CQVBubbleFilterAnalyseACIC*>(&filter); acic && m_externalId)
    {
        acic->SetExternalId(m_externalId->GetText());
        acic->SetStreamId(m_streamId->GetText());
    }
}

// The base is built before m_server, so GetFields is ready for it. With no filter bound the cast
// gives null, which Load and OnServerClicked accept.
CQVPropPageACIC::CQVPropPageACIC(const TAnalyticsModules& modules)
    : OverlayPage(modules, "ACIC - ActivityDetection", true), m_server(GetFields(), "Connexion à un serveur ACIC", true, [this] {
          return dynamic_cast<const CQVBubbleFilterAnalyseRemote*>(GetFilter());
      })
{
}

void CQVPropPageACIC::LoadFields()
{
    m_server.Load();
}

void CQVPropPageACIC::StoreFields()
{
    // GetFilterAs casts to a reference: a filter of another type throws std::bad_cast, and a null
    // one must not get here. Store sees to that by returning early when no filter is bound.
    m_server.Store(GetFilterAs<CQVBubbleFilterAnalyseACIC>());
}

CQVPropPageSurvision::CQVPropPageSurvision(const TAnalyticsModules& modules)
    : PlatePage(modules, "SURVISION", true), m_server(GetFields(), "Connexion à un serveur SURVISION", false, [this] {
          return dynamic_cast<const CQVBubbleFilterAnalyseRemote*>(GetFilter());
      })
{
}

void CQVPropPageSurvision::LoadFields()
{
    m_server.Load();
}

void CQVPropPageSurvision::StoreFields()
{
    m_server.Store(GetFilterAs<CQVBubbleFilterAnalyseSurvision>());
}

CQVPropPageAbsys::CQVPropPageAbsys(const TAnalyticsModules& modules) : PlatePage(modules, "Absys - LPR", true)
{
    // There is no box to switch the server off here, so the address and the port are stored every
    // time.
    Form group = GetFields().AddGroup("Paramètres serveur", "serverGroup");
    Form row = group.AddRow();
    m_address = row.AddEdit("address", "Adresse :");
    m_port = AddPortField(row, "port");
}

void CQVPropPageAbsys::LoadFields()
{
    const auto& filter = GetFilterAs<CQVBubbleFilterAnalyseLPRAbsys>();
    m_address->SetText(ShowAddress(filter.GetAddress()));
    ShowPort(*m_port, filter.GetPort());
}

void CQVPropPageAbsys::StoreFields()
{
    auto& filter = GetFilterAs<CQVBubbleFilterAnalyseLPRAbsys>();
    filter.SetAddress(StoreAddress(m_address->GetText(), filter.GetAddress()));
    filter.SetPort(ReadPortField(*m_port));
}

CQVPropPageVaxtor::CQVPropPageVaxtor(const TAnalyticsModules& modules) : PlatePage(modules, "Vaxtor", true)
{
    m_port = GetFields().AddNumber("port", "Port d'écoute :");
    m_port->setValidator(MakeChild<PortValidator>(m_port));
}

void CQVPropPageVaxtor::LoadFields()
{
    ShowPort(*m_port, GetFilterAs<CQVBubbleFilterAnalyseLPRVaxtor>().GetPort());
}

void CQVPropPageVaxtor::StoreFields()
{
    GetFilterAs<CQVBubbleFilterAnalyseLPRVaxtor>().SetPort(ReadPortField(*m_port));
}

CQVPropPageSafeZone::CQVPropPageSafeZone(const TAnalyticsModules& modules, const CQVListUserRights& users)
    : OverlayPage(modules, "Digital Barriers - SafeZone", true), m_users(users)
{
    Form& fields = GetFields();
    Form top = fields.AddRow();
    m_variant = top.AddNameCombo("variant", "Type :", [this] { OnVariantChanged(); });
    m_variant->AddItem("SafeZone Edge", static_cast<int64_t>(SafeZoneVariant::Edge));
    m_variant->AddItem("SafeZone Server", static_cast<int64_t>(SafeZoneVariant::Server));
    m_variant->AddItem("SafeZone Wintel", static_cast<int64_t>(SafeZoneVariant::Wintel));
    m_userList = top.AddNameCombo("user", "Utilisateur associé :");
    m_user.emplace(*m_userList);
    Form group = fields.AddGroup("Paramètres serveur", "serverGroup");
    Form row = group.AddRow();
    m_address = row.AddEdit("address", "Adresse :");
    m_port = AddPortField(row, "port");
    m_reference = group.AddEdit("reference", "Référence :");
}

void CQVPropPageSafeZone::SetObject(const CQVTreeObject& node)
{
    // The users must be in the list before the base binds the filter, because that call ends in
    // LoadFields, which selects the filter's user among them.
    m_user->Fill(m_users);
    m_userList->FitDropDownWidth();
    OverlayPage::SetObject(node);
}

void CQVPropPageSafeZone::LoadFields()
{
    const auto& filter = GetFilterAs<CQVBubbleFilterAnalyseSafeZone>();
    const SafeZoneVariant variant = filter.GetVariant();
    m_variant->SelectValue(static_cast<int64_t>(variant));
    // Edge uses none of the server fields, Server uses the address, the port and the reference,
    // and Wintel uses the address, the port and the user.
    const bool remote = variant != SafeZoneVariant::Edge;
    m_userList->setEnabled(variant == SafeZoneVariant::Wintel);
    if (variant == SafeZoneVariant::Wintel)
        m_user->Select(filter.GetUserGUID());
    EnableUsed(*m_address, remote, ShowAddress(filter.GetAddress()));
    EnableUsed(*m_port, remote, FormatUInt16(filter.GetPort()));
    EnableUsed(*m_reference, variant == SafeZoneVariant::Server, filter.GetReference());
}

// The Wintel variant keeps in the reference the id that its host gave, which the page does not show.
void CQVPropPageSafeZone::StoreFields()
{
    auto& filter = GetFilterAs<CQVBubbleFilterAnalyseSafeZone>();
    // The fields on the page still belong to the stored variant, even when the list already shows
    // another, so they are written by the stored one. Going from Server to Edge writes the
    // address, the port and the reference, then sets Edge. Going from Edge to Wintel writes no
    // field, since they were disabled and empty, and sets Wintel alone.
    const SafeZoneVariant stored = filter.GetVariant();
    if (stored == SafeZoneVariant::Wintel)
        filter.SetUserGUID(m_user->GetSelected());
    if (stored != SafeZoneVariant::Edge)
    {
        filter.SetAddress(StoreAddress(m_address->GetText(), filter.GetAddress()));
        filter.SetPort(ReadPortField(*m_port));
    }
    if (stored == SafeZoneVariant::Server)
        filter.SetReference(m_reference->GetText());
    // Setting the variant again would move a port typed as the other variant's usual one.
    if (const int64_t chosen = m_variant->GetValue(-1); chosen >= 0 && static_cast<SafeZoneVariant>(chosen) != stored)
        filter.SetVariant(static_cast<SafeZoneVariant>(chosen));
}

void CQVPropPageSafeZone::OnVariantChanged()
{
    // LoadFields selects the variant in the list, which can call back here; without the loading
    // test, filling the page would store it and fill it again.
    if (IsLoading() || !GetFilter())
        return;
    Leave();
    ApplyNow();
    // The new variant enables other fields, so the page is read again after the store. If the
    // store was refused, this also puts the list back on the variant that the filter still has.
    Fill();
    StartPreview();
}
