#include "Pages/Logs/QVPropPageStats.h"

#include "App/QVAppStatus.h"
#include "System/App/QVDico.h"
#include "System/App/ShownText.h"
#include "System/Text/Format.h"
#include "Toolkit/Form.h"

namespace
{

constexpr std::chrono::seconds kRefreshPeriod{1};
constexpr uint64_t kLinkBitsPerSecond = uint64_t{1} << 30;

CQVProgressCtrl2Property* AddGauge(CQVProperty& group, std::string_view name)
{
    return group.Add<CQVProgressCtrl2Property>(name, true, MakeColor(10, 36, 106), MakeColor(128, 128, 128));
}

CQVProperty* AddText(CQVProperty& group, std::string_view french)
{
    return group.Add<CQVEditProperty>(Translate(french), "", false);
}

void ShowShares(CQVProgressCtrl2Property& gauge, uint64_t server, uint64_t machine, uint64_t whole)
{
    gauge.SetPos(GetPercentage(server, whole));
    gauge.SetSecondPos(GetPercentage(machine, whole));
}

std::string FormatBytes(uint64_t bytes)
{
    return FormatShownByteSize(static_cast<double>(bytes), 0);
}

std::string FormatBitRate(uint64_t rate)
{
    return FormatShownBitRate(static_cast<double>(rate), 1);
}

uint64_t GetBitsBetween(uint64_t earlierBytes, uint64_t laterBytes)
{
    return laterBytes > earlierBytes ? (laterBytes - earlierBytes) * 8 : 0;
}

} // namespace

void CQVPropPageStats::TRatePair::Build(CQVProperty& parent, std::string_view name, std::string_view first,
                                        std::string_view second)
{
    group = parent.Add<CQVGroupProperty>(Translate(name));
    AddText(*group, first);
    AddText(*group, second);
    group->setFirstColumnSpanned(false);
    group->setExpanded(true);
}

void CQVPropPageStats::TRatePair::Show(uint64_t first, uint64_t second) const
{
    group->SetValue(FormatBitRate(first) + std::string(GetListSeparator()) + FormatBitRate(second));
    group->child(0)->setText(CQVProperty::kValueColumn, ToQString(FormatBitRate(first)));
    group->child(1)->setText(CQVProperty::kValueColumn, ToQString(FormatBitRate(second)));
}

CQVPropPageStats::CQVPropPageStats(const CQVAppStatus& status) : m_status(status)
{
    Form form(this);
    m_grid = form.AddGroup("Statistiques générales").Add<CQVPropertyGrid>("statistics", {});
    m_grid->setHeaderHidden(true);
    m_grid->SetLeftColumnWidth(260);
    // The disks' own health is the monitor's to read, with the rights that it takes; an empty list would say nothing of that.
    Form smartGroup = form.AddGroup("Informations S.M.A.R.T");
    smartGroup.AddNote("Le serveur ne lit pas les données S.M.A.R.T. des disques : le moniteur d'application les relève et "
                       "signale un disque défaillant.",
                       "smartNote");
    CQVListView* smart = smartGroup.Add<CQVListView>("smart", {});
    smart->setHeaderHidden(true);
    smart->hide();
    smart->parentWidget()->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(&m_timer, &QTimer::timeout, this, [this] { Refresh(); });
}

// The tree is built each time, to follow the disks and the language.
void CQVPropPageStats::SetObject(const CQVTreeObject& /*node*/)
{
    BuildTree();
    m_previousTraffic.reset();
    Refresh();
    m_timer.start(kRefreshPeriod);
}

void CQVPropPageStats::BuildTree()
{
    m_grid->clear();
    CQVProperty& system = *m_grid->Add<CQVGroupProperty>(Translate("Système"));
    m_cpu = AddGauge(system, Translate("CPU"));
    m_physicalMemory = AddGauge(system, Translate("Mémoire physique"));
    m_virtualMemory = AddGauge(system, Translate("Mémoire virtuelle"));
    CQVProperty& memory = *system.Add<CQVGroupProperty>(Translate("Mémoire"));
    m_allocated = AddText(memory, "Mémoire allouée");
    m_allocatedPeak = AddText(memory, "Pic mémoire allouée");
    m_largestAllocation = AddText(memory, "Taille maximum d'allocation");
    m_allocationRate = AddText(memory, "Allocations par seconde");

    CQVProperty& network = *m_grid->Add<CQVGroupProperty>(Translate("Réseau"));
    m_incoming = AddGauge(network, Translate("Charge du réseau en entrée"));
    m_incomingRates.Build(network, "Débit entrant", "Périphériques", "Serveurs");
    m_outgoing = AddGauge(network, Translate("Charge du réseau en sortie"));
    m_outgoingRates.Build(network, "Débit sortant", "Périphériques", "Serveurs");

    CQVProperty& disks = *m_grid->Add<CQVGroupProperty>(Translate("Disques"));
    m_disks.clear();
    for (const CQVAppStatus::TDisk& disk : m_status.GetDisks())
        m_disks.push_back(AddGauge(disks, Translate("Espace occupé") + " (" + disk.path + ")"));
    m_diskRates.Build(disks, "Opérations", "Ecriture", "Lecture");
}

void CQVPropPageStats::Refresh()
{
    m_cpu->SetPos(m_status.GetProcessCpuLoad());
    m_cpu->SetSecondPos(m_status.GetMachineCpuLoad());
    RefreshMemory();

    const CQVAppStatus::TRates rates = m_status.GetRates();
    m_incomingRates.Show(rates.devicesIn, rates.clientsIn);
    m_outgoingRates.Show(rates.devicesOut, rates.clientsOut);
    m_diskRates.Show(rates.diskWrite, rates.diskRead);
    RefreshTraffic(rates.devicesIn + rates.clientsIn, rates.devicesOut + rates.clientsOut);

    const std::vector<CQVAppStatus::TDisk> disks = m_status.GetDisks();
    for (size_t index = 0; index < std::min(disks.size(), m_disks.size()); ++index)
        ShowShares(*m_disks[index], disks[index].stored, disks[index].used, disks[index].total);
}

void CQVPropPageStats::RefreshMemory()
{
    const CQVAppStatus::TMemory memory = m_status.GetMemory();
    ShowShares(*m_physicalMemory, memory.virtualUsed, memory.physicalUsed, memory.physicalTotal);
    // The server's share of the memory and swap of a large machine is often below 1 %, which no bar shows.
    m_virtualMemory->SetPos(GetPercentage(memory.virtualUsed, memory.virtualTotal));
    m_virtualMemory->SetDetail(memory.virtualTotal == 0
                                   ? Translate("pas encore mesurée")
                                   : FormatBytes(memory.virtualUsed) + " / " + FormatBytes(memory.virtualTotal));
    m_allocated->SetValue(FormatBytes(memory.buffers));
    m_allocatedPeak->SetValue(FormatBytes(memory.buffersPeak));
    m_largestAllocation->SetValue(FormatBytes(memory.largestBuffer));
    m_allocationRate->SetValue(std::to_string(static_cast<int64_t>(memory.allocationsPerSecond)));
}

// What went by since the last refresh counts as one second's traffic.
void CQVPropPageStats::RefreshTraffic(uint64_t rateIn, uint64_t rateOut)
{
    const std::optional<platform::TrafficTotals> now = platform::ReadTrafficTotals();
    if (now && m_previousTraffic)
    {
        ShowShares(*m_incoming, rateIn, GetBitsBetween(m_previousTraffic->receivedBytes, now->receivedBytes), kLinkBitsPerSecond);
        ShowShares(*m_outgoing, rateOut, GetBitsBetween(m_previousTraffic->sentBytes, now->sentBytes), kLinkBitsPerSecond);
    }
    m_previousTraffic = now;
}
