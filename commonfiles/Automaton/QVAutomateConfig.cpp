// The gate factory, and the saving and loading of the program.
#include "Automaton/Gates/QVPorteALARM.h"
#include "Automaton/Gates/QVPorteAlerts.h"
#include "Automaton/Gates/QVPorteCOMPTAGE.h"
#include "Automaton/QVAutomate.h"
#include "System/Config/QVConfigFile.h"
#include "System/Config/QVTVX.h"

namespace
{

template <class Gate>
std::unique_ptr<CQVPorteBasic> Make()
{
    return std::make_unique<Gate>();
}

struct TGateType
{
    std::string_view keyword;
    std::unique_ptr<CQVPorteBasic> (*make)();
};

// OUN and ETN build the same classes as OU and ET. The keywords are the values of TYPE in saved
// programs, so changing one loses the gates saved under it.
constexpr TGateType kGateTypes[] = {
    {"OUI", Make<CQVPorteOUI>},
    {"NON", Make<CQVPorteNON>},
    {"OU", Make<CQVPorteOU>},
    {"OUN", Make<CQVPorteOU>},
    {"ET", Make<CQVPorteET>},
    {"ETN", Make<CQVPorteET>},
    {"DELAI", Make<CQVPorteDELAI>},
    {"BASCULE", Make<CQVPorteBASCULE>},
    {"MUX", Make<CQVPorteMUX>},
    {"DEMUX", Make<CQVPorteDEMUX>},
    {"RS", Make<CQVPorteRS>},
    {"FRONTM", Make<CQVPorteFRONTM>},
    {"FRONTD", Make<CQVPorteFRONTD>},
    {"FRONTMD", Make<CQVPorteFRONTMD>},
    {"TEMPOCALENDRIER", Make<CQVPorteTEMPOCALENDRIER>},
    {"EVENT", Make<CQVPorteEVENT>},
    {"SOMME", Make<CQVPorteSOMME>},
    {"MUXA", Make<CQVPorteMUXA>},
    {"TEMPO", Make<CQVPorteTEMPO>},
    {"XOR", Make<CQVPorteXOR>},
    {"PTZSELECTION", Make<CQVPortePTZSELECTION>},
    {"COMPTAGE", Make<CQVPorteCOMPTAGE>},
    {"ALARM", Make<CQVPorteALARM>},
    {"MAILALERT", Make<CQVPorteMAILALERT>},
    {"TELEALERT", Make<CQVPorteTELEALERT>},
    {"FTPALERT", Make<CQVPorteFTPALERT>},
};

// In the order of GetConstantPoints.
constexpr SettingsArchive::TKey kConstantKeys[] = {{"IO0", "io-0"}, {"IO1", "io-1"}, {"IO0A", "io-0a"}};

template <class OwnPoints>
void CopyWithout(CQVListIOBasic& target, const CQVListIOBasic& source, const OwnPoints& own)
{
    for (CQVIOBasic* point : source)
    {
        if (!own.FindIf([point](const CQVIOBasic& candidate) { return &candidate == point; }))
            target.Add(point);
    }
}

} // namespace

std::unique_ptr<CQVPorteBasic> CQVAutomate::CreateGate(std::string_view keyword)
{
    const auto type = std::ranges::find(kGateTypes, keyword, &TGateType::keyword);
    return type == std::end(kGateTypes) ? nullptr : type->make();
}

void CQVAutomate::SaveTVX(CQVTVX& tree)
{
    Save(tree);
}

void CQVAutomate::SaveXML(CQVConfigFile& file)
{
    Save(file);
}

template <class Form>
void CQVAutomate::Save(Form& form)
{
    const auto lock = Lock();
    std::vector<TOutputLink> links;
    // Collected before Exchange, which on a save only walks the finished list. An output without a
    // link gets no entry.
    for (const CQVIOBasic* output : m_outputs)
    {
        if (output->GetLink())
            links.push_back({output->GetGUID(), output->GetLink()->GetGUID()});
    }
    SettingsArchive archive(form, SettingsArchive::Direction::Save);
    Exchange(archive, links);
}

void CQVAutomate::LoadTVX(CQVTVX& tree, const CQVListIOBasic& inputs, const CQVListIOBasic& outputs)
{
    // Held to the end, so that no cycle runs on a half-loaded program. Clear, AddGate and
    // RebuildIOLists lock again on this thread, so the section has to be recursive.
    const auto lock = Lock();

    // The owner's lists also name the virtual points, and its outputs the gates, that are about to be deleted.
    CQVListIOBasic ownersInputs;
    CQVListIOBasic ownersOutputs;
    // Has to come before Clear: CopyWithout knows the virtual points by their addresses in the
    // lists that Clear empties, and the copies would otherwise keep pointers to deleted points.
    CopyWithout(ownersInputs, inputs, m_virtualInputs);
    CopyWithout(ownersOutputs, outputs, m_virtualOutputs);
    for (CQVIOBasic* output : ownersOutputs)
        output->SetLink(nullptr);
    Clear();

    std::vector<TOutputLink> links;
    SettingsArchive archive(tree, SettingsArchive::Direction::Load);
    // Without the section the program stays empty, as Clear has left it, and the owner's outputs
    // stay unlinked.
    if (Exchange(archive, links))
    {
        for (CQVIOBasic* constant : GetConstantPoints())
            constant->SetName({});
    }
    // Only now are the loaded virtual points there to be listed. This also puts the constants 0
    // and 1 among the inputs, where an output's link to one of them is found by its GUID.
    RebuildIOLists(ownersInputs, ownersOutputs);
    for (const TOutputLink& link : links)
        ResolveOutputLink(link);
    for (const auto& gate : m_gates)
        gate->ResolveLinks(m_inputs, m_outputs, m_gates);
}

// The links are resolved after the whole program has been read, when the constants have their GUIDs back and every point and
// gate is there.
bool CQVAutomate::Exchange(SettingsArchive& archive, std::vector<TOutputLink>& links)
{
    bool found = false;
    archive.Section(
        {"AUTOMATE", "controller"},
        [&] {
            found = true;
            archive.Object(m_virtualInputs);
            archive.Object(m_virtualOutputs);
            ExchangeGates(archive);
            archive.Sections({"LINK", "link"}, links.size(), [&](size_t index) {
                // A load starts with no links and appends one for each section, while a save reads
                // the entry that Save collected. The reference is used only within this call, so
                // later growth of the vector does not matter.
                TOutputLink& link = archive.IsLoading() ? links.emplace_back() : links[index];
                archive.Value({"OUTPUT", "identifier"}, link.output);
                archive.Value({"LINK", "link-identifier"}, link.source);
            });
            ExchangeSettings(archive);
        },
        SettingsArchive::Placement::Replace);
    return found;
}

// A gate of a type that this program does not have is left out.
void CQVAutomate::ExchangeGates(SettingsArchive& archive)
{
    // Used on a save only, where each call takes the next gate. AddGate changes the list on a
    // load, but there the iterator is not touched.
    auto next = m_gates.begin();
    archive.Sections({"PORTE", "gate"}, static_cast<size_t>(m_gates.GetSize()), [&](size_t) {
        if (!archive.IsLoading())
            return archive.Object(**next++);
        std::string keyword;
        archive.Value({"TYPE", "type"}, keyword);
        if (CQVPorteBasic* gate = AddGate(CreateGate(keyword)))
            archive.Object(*gate);
    });
}

void CQVAutomate::ExchangeSettings(SettingsArchive& archive)
{
    // The index pairs key and point: 1 puts GetConstantPoints()[1] under IO1. A constant added to
    // one list needs its key at the same place in the other.
    for (size_t index = 0; index < std::size(kConstantKeys); ++index)
        archive.Section(kConstantKeys[index], [&] { archive.Object(*GetConstantPoints()[index]); });
    archive.Value({"STORE", "store"}, m_stored);
    m_storeSettings.Exchange(archive, "GLOBAL_STORE_PERIOD");
}

void CQVAutomate::ResolveOutputLink(const TOutputLink& link)
{
    // A link whose output no longer exists is dropped. The source is looked for among the inputs,
    // then the outputs, then the outputs of the gates.
    CQVIOBasic* output = m_outputs.FindByGUID(link.output);
    if (!output)
        return;
    CQVIOBasic* source = m_inputs.FindByGUID(link.source);
    source = source ? source : m_outputs.FindByGUID(link.source);
    output->SetLink(source ? source : CQVPorteBasic::FindGateOutputByGUID(link.source, m_gates));
}
