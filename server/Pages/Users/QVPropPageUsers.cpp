/*
 * Serves two pages: one appends accounts to the list, the other edits a single account through
 * m_copy. SetObject loads the copy from the live account and Fill shows it. The four rights tabs
 * hold a reference to that same copy and write to it as boxes are clicked, while the name and
 * password stay in their fields until Store. Store checks the fields, completes the copy and then
 * copies it over the live account.
 */
#include "Pages/Users/QVPropPageUsers.h"

#include "Automaton/QVPorteBasic.h"
#include "Bubble/IO/QVListIO.h"
#include "Pages/PointLabel.h"
#include "Periphs/Audio/QVAudioBasic.h"
#include "Periphs/Audio/QVAudioSpeakerBasic.h"
#include "Periphs/QVPeriphBasic.h"
#include "Periphs/Videos/QVVideoBasic.h"
#include "Site/QVUserRights.h"
#include "Toolkit/Prompts.h"

namespace
{

constexpr RightsTab::TColumn kPlayback{Right::Consultation, "playback", "Consultation", "Consultation des enregistrements"};
// The order of the entries in these tables is the order of the check boxes and of the list's
// columns in RightsTab.
constexpr RightsTab::TColumn kVideoRights[] = {{Right::LiveRead, "live", "Visualisation", "Visualisation en temps réel"},
                                               kPlayback,
                                               {Right::PtzWrite, "steer", "Pilotage", "Pilotage caméra (PTZ)"},
                                               {Right::Exportation, "export", "Exportation", "Exportation des images et vidéos"}};
constexpr RightsTab::TColumn kAudioInputRights[] = {{Right::LiveRead, "live", "Ecoute", "Ecoute en temps réel"},
                                                    kPlayback,
                                                    {Right::Exportation, "export", "Exportation", "Exportation de l'audio"}};
constexpr RightsTab::TColumn kAudioOutputRights[] = {{Right::LiveRead, "live", "Diffusion", "Diffusion en temps réel"}};
// Writing to a point is stored under PtzWrite, so RightsTab applies its steerable test to points
// just as it does to cameras.
constexpr RightsTab::TColumn kPointRights[] = {{Right::LiveRead, "live", "Lecture", "Lecture en temps réel"},
                                               kPlayback,
                                               {Right::PtzWrite, "write", "Ecriture", "Ecriture"},
                                               {Right::Exportation, "export", "Exportation", "Exportation"}};

// Serves video and audio streams alike. The third value is the steerable flag: a stream without a
// device gets false. For audio the flag has no effect, since neither audio table has a PtzWrite
// column.
template <class Stream>
std::vector<RightsTab::TTarget> ListTargets(const std::vector<Stream*>& streams)
{
    std::vector<RightsTab::TTarget> targets;
    for (const Stream* stream : streams)
        targets.push_back({stream->GetGUID(), stream->GetName(), stream->GetPeriph() && stream->GetPeriph()->GetPTZ()});
    return targets;
}

// A client may write a virtual input alone, with the right that steers a camera.
std::vector<RightsTab::TTarget> ListTargets(const CQVListIOBasic& points)
{
    std::vector<RightsTab::TTarget> targets;
    for (const CQVIOBasic* point : points)
    {
        // Constant points get no row at all. Of the others, only a virtual input is marked
        // steerable; a virtual output or a physical input gets false, which disables its write
        // box.
        if (!IsConstantPoint(point))
            targets.push_back({point->GetGUID(), GetPointLabel(*point), point->IsVirtual() && point->IsInput()});
    }
    return targets;
}

} // namespace

CQVObject& CQVPropPageListUser::AppendItem()
{
    return *m_users.AddNew();
}

CQVPropPageUsers::CQVPropPageUsers(CQVListUserRights& users, const std::vector<CQVVideoBasic*>& videos,
                                   const std::vector<CQVAudioBasic*>& audioInputs,
                                   const std::vector<CQVAudioSpeakerBasic*>& audioOutputs, const CQVListIOBasic& points)
    : CQVMyPropertyPage(kObjectPage), m_users(users), m_videoList(videos), m_audioInputList(audioInputs),
      m_audioOutputList(audioOutputs), m_pointList(points)
{
    Form form(this);
    Form account = form.AddGroup("Utilisateur");
    m_name = account.AddEdit("name", "Nom :", [this] { GetHost().SetSelectedItemText(m_name->GetText()); });
    m_password = account.AddPassword("password", "Mot de passe :");
    m_confirmation = account.AddPassword("confirmation", "Confirmation du mot de passe :");

    // Each tab is bound to m_copy itself, not to an account, so choosing another user only refills
    // the copy and the tabs need not be built again.
    m_videos = MakeChild<RightsTab>(m_copy, "Droits d'accès aux vidéos", "Vidéo", kVideoRights);
    m_audioInputs = MakeChild<RightsTab>(m_copy, "Droits d'accès à l'audio", "Audio", kAudioInputRights);
    m_audioOutputs = MakeChild<RightsTab>(m_copy, "Droits d'accès à l'audio", "Audio", kAudioOutputRights);
    m_points = MakeChild<RightsTab>(m_copy, "Droits d'accès aux entrées/sorties", "I/O", kPointRights);
    QTabWidget* tabs = form.AddTabs("rights");
    // The tabs were made without a parent widget; addTab makes the tab widget their owner.
    tabs->addTab(m_videos, ToQString("Vidéos"));
    tabs->addTab(m_audioInputs, ToQString("Audios In"));
    tabs->addTab(m_audioOutputs, ToQString("Audios Out"));
    tabs->addTab(m_points, ToQString("Entrées/Sorties"));
}

void CQVPropPageUsers::SetObject(const CQVTreeObject& node)
{
    m_user = FindObject<CQVUserRights>(node);
    // The copy has to be loaded before Fill, which reads nothing from the live account. m_user is
    // kept only as the target of Store.
    m_copy.CopyFrom(*m_user);
    Fill();
}

bool CQVPropPageUsers::Delete(CQVObject* object)
{
    return m_users.Delete(dynamic_cast<CQVUserRights*>(object));
}

// Called again without SetObject, this keeps the rights ticked so far, which are already in the
// copy, but puts back the name and password that the copy holds.
void CQVPropPageUsers::Fill()
{
    m_name->SetText(m_copy.GetName());
    // Both fields get the stored password, so an account whose password is left alone passes the
    // comparison in FindRefusal.
    for (CQVEdit* field : {m_password, m_confirmation})
        field->SetText(m_copy.GetPassword());
    // The targets are built anew from the application's lists at each call, so streams added,
    // removed or renamed since the last one show up.
    m_videos->SetTargets(ListTargets(m_videoList));
    m_audioInputs->SetTargets(ListTargets(m_audioInputList));
    m_audioOutputs->SetTargets(ListTargets(m_audioOutputList));
    m_points->SetTargets(ListTargets(m_pointList));
}

std::string_view CQVPropPageUsers::FindRefusal() const
{
    if (m_name->GetText().empty())
        return "Le nom ne doit pas être vide !";
    // The comparison comes before the test for an empty password: "abc" against an empty
    // confirmation is reported as a mismatch, and only two empty fields reach the last test.
    if (m_password->GetText() != m_confirmation->GetText())
        return "La confirmation du mot de passe est invalide !";
    if (m_password->GetText().empty())
        return "Le mot de passe ne doit pas être vide !";
    return {};
}

bool CQVPropPageUsers::Store()
{
    if (const std::string_view refusal = FindRefusal(); !refusal.empty())
        return Refuse(refusal);
    m_copy.SetName(m_name->GetText());
    m_copy.SetPassword(m_password->GetText());
    m_copy.Compact();
    // This is the first line that touches the live account. Whatever has to change goes into the
    // copy above it, so that a refusal leaves the account whole.
    m_user->CopyFrom(m_copy);
    return true;
}
