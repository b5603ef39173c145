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
    const auto lock = Lock();
    const auto branch = tree.ReplaceBranch("AUTOMATE");
    m_virtualInputs.SaveTVX(tree);
    m_virtualOutputs.SaveTVX(tree);
    SettingsArchive archive(tree, SettingsArchive::Direction::Save);
    SaveProgram(archive);
}

void CQVAutomate::SaveXML(CQVConfigFile& file)
{
    const auto lock = Lock();
    const auto node = file.WriteNode("controller");
    m_virtualInputs.SaveXML(file);
    m_virtualOutputs.SaveXML(file);
    SettingsArchive archive(file, SettingsArchive::Direction::Save);
    SaveProgram(archive);
}

void CQVAutomate::SaveProgram(SettingsArchive& archive)
{
    for (const auto& gate : m_gates)
        archive.Section({"PORTE", "gate"}, [&] { archive.Object(*gate); });
    for (const CQVIOBasic* output : m_outputs)
    {
        if (!output->GetLink())
            continue;
        CQVGUID point = output->GetGUID();
        CQVGUID source = output->GetLink()->GetGUID();
        archive.Section({"LINK", "link"}, [&] {
            archive.Value({"OUTPUT", "identifier"}, point);
            archive.Value({"LINK", "link-identifier"}, source);
        });
    }
    ExchangeSettings(archive);
}

void CQVAutomate::ExchangeSettings(SettingsArchive& archive)
{
    for (size_t index = 0; index < std::size(kConstantKeys); ++index)
        archive.Section(kConstantKeys[index], [&] { archive.Object(*GetConstantPoints()[index]); });
    archive.Value({"STORE", "store"}, m_stored);
    archive.Value({"GLOBAL_STORE_PERIOD", "store-useglobal"}, m_storeSettings.useGlobal);
    archive.Value({"STORE_PERIOD", "store-period"}, m_storeSettings.periodMinutes);
    archive.Value({"STORE_SIZE", "store-size"}, m_storeSettings.sizeMegabytes);
    archive.Value({"STORE_PATH", "store-path"}, m_storeSettings.path);
}

void CQVAutomate::LoadTVX(CQVTVX& tree, const CQVListIOBasic& inputs, const CQVListIOBasic& outputs)
{
    const auto lock = Lock();

    // The owner's lists also name the virtual points, and its outputs the gates, that are about to be deleted.
    CQVListIOBasic ownersInputs;
    CQVListIOBasic ownersOutputs;
    CopyWithout(ownersInputs, inputs, m_virtualInputs);
    CopyWithout(ownersOutputs, outputs, m_virtualOutputs);
    for (CQVIOBasic* output : ownersOutputs)
        output->SetLink(nullptr);
    Clear();

    if (const auto branch = tree.ReadBranch("AUTOMATE"))
        LoadProgram(tree, ownersInputs, ownersOutputs);
    else
        RebuildIOLists(ownersInputs, ownersOutputs);
}

void CQVAutomate::LoadProgram(CQVTVX& tree, const CQVListIOBasic& inputs, const CQVListIOBasic& outputs)
{
    m_virtualInputs.LoadTVX(tree);
    m_virtualOutputs.LoadTVX(tree);
    RebuildIOLists(inputs, outputs);
    tree.ForEachBranch("PORTE", [&] {
        if (CQVPorteBasic* gate = AddGate(CreateGate(tree.GetStringOr("TYPE"))))
            gate->LoadTVX(tree);
    });

    // The constants get their GUIDs back here, before any link looks for them.
    SettingsArchive archive(tree, SettingsArchive::Direction::Load);
    ExchangeSettings(archive);
    for (CQVIOBasic* constant : GetConstantPoints())
        constant->SetName({});

    tree.ForEachBranch("LINK", [&] { LoadOutputLink(tree); });
    for (const auto& gate : m_gates)
        gate->ResolveLinks(m_inputs, m_outputs, m_gates);
}

void CQVAutomate::LoadOutputLink(CQVTVX& tree)
{
    CQVIOBasic* output = m_outputs.FindByGUID(tree.GetGUIDOr("OUTPUT"));
    if (!output)
        return;
    const CQVGUID guid = tree.GetGUIDOr("LINK");
    CQVIOBasic* source = m_inputs.FindByGUID(guid);
    source = source ? source : m_outputs.FindByGUID(guid);
    output->SetLink(source ? source : CQVPorteBasic::FindGateOutputByGUID(guid, m_gates));
}
