#include "Analyse/QVBubbleFilterAnalyseConnectors.h"
#include "Analyse/QVBubbleFilterAnalyseDetection.h"
#include "Analyse/QVBubbleFilterAnalyseDetectionAudio.h"
#include "Analyse/QVBubbleFilterAnalysePlaque.h"
#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "Automaton/Gates/QVPorteALARM.h"
#include "Automaton/Gates/QVPorteAlerts.h"
#include "Automaton/Gates/QVPorteSequential.h"
#include "Bubble/Filters/QVBubbleFilterLog.h"
#include "Site/QVPlaque.h"
#include "Store/QVBubbleStoreManager.h"
#include "StoredCase.h"
#include "System/Values/QVMask.h"
#include "commonfiles/Automaton/Rig.h"
#include "support/App/TestApp.h"

namespace
{

// Every point that a filter has, in order, takes a GUID of its own in `base`.
void FixPointGUIDs(CQVBubbleFilterAnalyseBasic& filter, uint64_t base)
{
    uint32_t next = 0;
    filter.SetGUID({base, ++next});
    for (int index = 0; CQVInputLogic* point = filter.GetIO(index); ++index)
        point->SetGUID({base, ++next});
}

template <class Filter>
Filter& Create(CQVListBubbleFilterAnalyse& filters, AnalyseType type, uint64_t base)
{
    auto& filter = dynamic_cast<Filter&>(*filters.CreateByType(type));
    filter.SetName("Filtre " + std::to_string(base));
    filter.SetStream({base, 99});
    FixPointGUIDs(filter, base);
    return filter;
}

// What only a load can give: a filter of a type that this program does not have, points kept by a connector that has none of
// its own, and the intervals of the motion detection, which have no setter.
void LoadWhatOnlyAFileHas(CQVListBubbleFilterAnalyse& filters)
{
    CQVTVX tree;
    {
        const auto filter = tree.WriteBranch("FILTER");
        tree.AddInt("TYPE", 42);
        tree.AddString("NAME", "Inconnu é");
        tree.AddInt("PORT", 1'234);
    }
    {
        const auto filter = tree.WriteBranch("FILTER");
        tree.AddInt("TYPE", static_cast<int32_t>(AnalyseType::BoschTamper));
        tree.AddGUID("GUID", {121, 1});
        const auto point = tree.WriteBranch("IO");
        tree.AddGUID("GUID", {121, 2});
        tree.AddString("NAME", "sabotage");
    }
    {
        const auto filter = tree.WriteBranch("FILTER");
        tree.AddInt("TYPE", static_cast<int32_t>(AnalyseType::Motion));
        tree.AddGUID("GUID", {122, 1});
        tree.AddInt("FPS_DETECT", 200);
        tree.AddInt("FPS_NODETECT", 30'000);
        const auto point = tree.WriteBranch("IO");
        tree.AddGUID("GUID", {122, 2});
    }
    filters.LoadTVX(tree);
}

void FillAnalyses(CQVListBubbleFilterAnalyse& filters)
{
    LoadWhatOnlyAFileHas(filters);
    auto& motion = dynamic_cast<CQVBubbleFilterAnalyseDetection&>(*filters.Find(AnalyseType::Motion, {}));
    motion.SetName("Mouvement é");
    motion.SetStream({122, 99});
    motion.SetLevel(12);
    motion.SetAnalyseActive(false);
    motion.SetBuffers(1'000, 4'000'000'000U);
    motion.SetCondition({122, 50});
    CQVMask mask;
    mask.AddArea(10'000, 20'000, 60'000, 70'000);
    mask.RemoveArea(30'000, 30'000, 40'000, 40'000);
    motion.SetMask(mask);

    auto& sound = Create<CQVBubbleFilterAnalyseDetectionAudio>(filters, AnalyseType::Sound, 123);
    sound.SetStoreAll(true);
    sound.SetLevel(200);
    auto& alert = Create<CQVBubbleFilterAnalyseAlerteVideo>(filters, AnalyseType::VideoAlert, 124);
    alert.SetFrameInterval(500);
    alert.SetMask(mask);
    static CQVPlaque staff; // the filter keeps its address
    staff.SetGUID({125, 50});
    auto& plates = Create<CQVBubbleFilterAnalysePlaque>(filters, AnalyseType::PlateScenario, 125);
    plates.AddPlateList(staff);
    plates.AddPlateList(staff);

    auto& acic = Create<CQVBubbleFilterAnalyseACIC>(filters, AnalyseType::ACIC, 126);
    acic.SetMode(1);
    acic.SetAddress("192.0.2.40");
    acic.SetPort(8'081);
    acic.SetExternalId("source é");
    acic.SetStreamId("flux 2");
    auto& survision = Create<CQVBubbleFilterAnalyseSurvision>(filters, AnalyseType::Survision, 127);
    survision.SetMode(1);
    survision.SetPort(10'002);
    auto& safeZone = Create<CQVBubbleFilterAnalyseSafeZone>(filters, AnalyseType::SafeZone, 128);
    safeZone.SetVariant(SafeZoneVariant::Wintel);
    safeZone.SetAddress("192.0.2.41");
    safeZone.SetReference("réf-7");
    safeZone.SetUserGUID({128, 50});
    auto& people = dynamic_cast<CQVBubbleFilterAnalyseQuorvane&>(*filters.CreateByType(AnalyseType::Quorvane));
    people.SetEngineType(1); // all four inputs
    FixPointGUIDs(people, 129);
    people.SetAnalysisInterval(0);
    people.SetRegion({0.125F, 0.25F, 0.75F, 0.875F});
    auto& vaxtor = Create<CQVBubbleFilterAnalyseLPRVaxtor>(filters, AnalyseType::Vaxtor, 130);
    vaxtor.SetPort(9'123);
    auto& absys = Create<CQVBubbleFilterAnalyseLPRAbsys>(filters, AnalyseType::Absys, 131);
    absys.SetAddress("192.0.2.42");
    absys.SetPort(8'002);
    Create<CQVBubbleFilterAnalyseCanonIF>(filters, AnalyseType::CanonIF, 132);
    Create<CQVBubbleFilterAnalyseLPRHikvision>(filters, AnalyseType::HikvisionLPR, 133);
    Create<CQVBubbleFilterAnalyseAxisPD>(filters, AnalyseType::AxisPD, 134);
}

void FillMask(CQVMask& mask)
{
    mask.AddArea(10'000, 20'000, 60'000, 70'000);
    mask.RemoveArea(30'000, 30'000, 40'000, 40'000);
    mask.AddArea(0, 90'000, 100'000, 100'000);
}

// The disks come from the wiring, or from a file: a file is the short way to two of them.
void FillStoreManager(CQVBubbleStoreManager& manager)
{
    CQVTVX tree;
    {
        const auto branch = tree.WriteBranch("STORE_MANAGER");
        for (const std::string_view root : {"/srv/a", "/srv/é"})
        {
            const auto disk = tree.WriteBranch("DISK");
            tree.AddString("LETTER", root);
        }
    }
    manager.LoadTVX(tree);
    manager.GetDataLostInput()->SetGUID({141, 1});
    manager.GetDataLostInput()->SetNormallyOpen(false);
    for (int index = 0; CQVInputLogic* point = manager.GetWriteErrorInput(index); ++index)
        point->SetGUID({141, static_cast<uint32_t>(index + 2)});
}

class KeptLog final : public CQVBubbleFilterLog
{
public:
    void AuditLog(AuditEvent, AuditArguments) override {}
};

void FillAuditLog(KeptLog& log)
{
    log.SetGUID({142, 1});
    log.GetStoreSettings() = {.useGlobal = false, .periodMinutes = 60, .sizeMegabytes = 4'000'000'000U, .path = "/srv/journal é"};
}

// The program's own points, and those of the rig, take fixed GUIDs.
void FixRigGUIDs(Rig& rig)
{
    uint32_t next = 0;
    for (CQVIOBasic* constant : GetConstantPoints())
        constant->SetGUID({150, ++next});
    for (CQVInputLogic& input : rig.inputs)
        input.SetGUID({150, ++next});
    rig.relay.SetGUID({150, ++next});
}

void FixGateGUIDs(CQVAutomate& automaton)
{
    uint32_t next = 0;
    for (const auto& gate : automaton.GetGateList())
    {
        gate->SetGUID({151, ++next});
        for (int index = 0; CQVIOBasic* input = gate->GetInput(index); ++index)
            input->SetGUID({151, ++next});
        for (int index = 0; CQVIOBasic* output = gate->GetOutput(index); ++index)
            output->SetGUID({151, ++next});
    }
    for (const auto& point : automaton.GetVirtualInputList())
        point->SetGUID({152, ++next});
    for (const auto& point : automaton.GetVirtualOutputs())
        point->SetGUID({153, ++next});
}

void FillProgram(Rig& rig)
{
    FixRigGUIDs(rig);
    CQVAutomate& automaton = rig.automaton;
    CQVPorteBasic& yes = rig.Add("OUI");
    CQVPorteBasic& both = rig.Add("ET", 2);
    both.SetInputLink(2, yes.GetOutput(0));
    rig.Add<CQVPorteTimer>("TEMPO").SetTime(70);
    auto& mail = rig.Add<CQVPorteMAILALERT>("MAILALERT");
    mail.SetVideo({154, 1});
    mail.GetContactList().push_back({{154, 2}, true, false});
    auto& panel = rig.Add<CQVPorteALARM>("ALARM", 2);
    panel.SetBistable(1, true);
    panel.SetTimeTrigger(4'000'000'000U);
    panel.SetSubject("Intrusion é");
    CQVInputVirtual* button = automaton.GetVirtualInputList().AddNew();
    button->SetName("Bouton");
    CQVOutputVirtual* lamp = automaton.GetVirtualOutputs().AddNew();
    lamp->SetName("Lampe");
    rig.inputList.Add(button);
    rig.outputList.Add(lamp);
    automaton.Rebuild(rig.inputList, rig.outputList);
    automaton.SetOutputLink(both, 0, lamp);
    automaton.SetOutputLink(yes, 0, &rig.relay);
    automaton.SetStored(true);
    automaton.GetStoreSettings() = {.useGlobal = false, .periodMinutes = 90, .sizeMegabytes = 3'000'000'000U, .path = "/srv/é"};
    FixGateGUIDs(automaton);
}

test::TStoredCase ProgramCase()
{
    return {"program",
            [] {
                Rig rig;
                FillProgram(rig);
                return test::TreeFileBytes([&](CQVTVX& tree) { rig.automaton.SaveTVX(tree); });
            },
            [] {
                Rig rig;
                FillProgram(rig);
                return test::XmlFileBytes([&](CQVConfigFile& file) { rig.automaton.SaveXML(file); });
            },
            [](const std::string& bytes) {
                Rig rig;
                FixRigGUIDs(rig);
                if (!test::LoadTreeFileBytes(bytes,
                                             [&](CQVTVX& tree) { rig.automaton.LoadTVX(tree, rig.inputList, rig.outputList); }))
                    return std::string("(not read)");
                return test::TreeFileBytes([&](CQVTVX& tree) { rig.automaton.SaveTVX(tree); });
            },
            {}};
}

} // namespace

TEST(StoredProgram, AreTheBytesThatWereKeptAndReadBackTheSame)
{
    const test::TestApp app;
    for (const test::TStoredCase& item :
         {test::MakeCase<CQVListBubbleFilterAnalyse>("analyses", FillAnalyses),
          test::MakeCase<CQVBubbleStoreManager>("store-manager", FillStoreManager), test::MakeCase<CQVMask>("mask", FillMask),
          test::MakeCase<KeptLog>("audit-log", FillAuditLog), ProgramCase()})
        test::ExpectKeptAndReadBack(item);
}
