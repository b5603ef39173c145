#include "Periphs/ModuleIO/QVModuleIOBasic.h"

#include "Periphs/QVPeriphBasic.h"

namespace
{

constexpr int kMaxPointsOfAKind = 1024; // the counts may come from a device or from a damaged file

} // namespace

CQVModuleIOBasic::CQVModuleIOBasic() : CQVFluxBasic(FluxKind::ModuleIO) {}

template <class Point>
void CQVModuleIOBasic::CreatePoints(std::vector<Point*>& points, int count, std::string_view name)
{
    for (int number = 1; number <= std::min(count, kMaxPointsOfAKind); ++number)
    {
        auto point = std::make_unique<Point>();
        point->SetName(std::string(name) + " " + std::to_string(number));
        points.push_back(point.get());
        m_points.Add(std::move(point));
    }
}

// Each kind has a key of its own, so that stored points keep their identities when the count of another kind changes.
template <class Visit>
void CQVModuleIOBasic::ForEachKind(Visit visit) const
{
    visit(m_inputs, "INPUT", "input");
    visit(m_outputs, "OUTPUT", "output");
    visit(m_configurable, "CONFIGURABLE", "configurable");
    visit(m_analogInputs, "ANAINPUT", "analog-input");
    visit(m_analogOutputs, "ANAOUTPUT", "analog-output");
}

void CQVModuleIOBasic::SetDevice(CQVPeriphBasic* device)
{
    CQVFluxBasic::SetDevice(device);
    if (!device)
        return;
    if (m_points.IsEmpty())
    {
        const TIOCaps& counts = device->GetDescriptor().io;
        CreatePoints(m_inputs, counts.inputs, "Input");
        CreatePoints(m_outputs, counts.outputs, "Output");
        CreatePoints(m_configurable, counts.configurable, "I/O");
        CreatePoints(m_analogInputs, counts.analogInputs, "Analog input");
        CreatePoints(m_analogOutputs, counts.analogOutputs, "Analog output");
    }
    SetName("I/O " + device->GetTypeName());
}

void CQVModuleIOBasic::SetGUID(CQVGUID guid)
{
    CQVFluxBasic::SetGUID(guid);
    LabelPoints();
}

void CQVModuleIOBasic::SetName(std::string_view name)
{
    CQVFluxBasic::SetName(name);
    LabelPoints();
}

void CQVModuleIOBasic::LabelPoints()
{
    for (const auto& point : m_points)
    {
        point->SetOwnerGUID(GetGUID());
        point->SetOwnerName(GetName());
    }
}

void CQVModuleIOBasic::SetConnected(bool connected)
{
    CQVFluxBasic::SetConnected(connected);
    for (const auto& point : m_points)
    {
        if (!connected && point->IsInput())
            point->SetRawUndefined(true);
    }
}

std::optional<CQVFluxBasic::TKnockAddress> CQVModuleIOBasic::GetKnockAddress() const
{
    const CQVPeriphBasic* device = GetPeriph();
    if (!device || device->GetAddress().empty() || device->GetPort() == 0)
        return std::nullopt;
    return TKnockAddress{device->GetAddress(), device->GetPort()};
}

// The points exist before a load, which fills them in order.
void CQVModuleIOBasic::Exchange(SettingsArchive& archive)
{
    CQVFluxBasic::Exchange(archive);
    ForEachKind([&](const auto& points, const char* treeKey, const char* xmlKey) {
        archive.Sections({treeKey, xmlKey}, points.size(), [&](size_t index) {
            if (index < points.size())
                archive.Object(*points[index]);
        });
    });
    if (archive.IsLoading())
        LabelPoints();
}
