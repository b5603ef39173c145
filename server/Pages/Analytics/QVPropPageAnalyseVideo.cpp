/*
 * Lists the analysis engines in a tree and makes a filter of the selected kind. SetObject builds
 * the tree from kEngines and puts the type in the item's data; Add reads it back, has the filter
 * list create the filter, and names it from the same table.
 */
#include "Pages/Analytics/QVPropPageAnalyseVideo.h"

#include "Analyse/QVListBubbleFilterAnalyse.h"
#include "Toolkit/Form.h"
#include "Toolkit/Icons.h"
#include "Toolkit/Prompts.h"

#include <QTreeWidget>

#include <algorithm>

namespace
{

struct TEngine
{
    std::string_view name; // translated on display
    AnalyseType type;
    std::string_view icon;
};

// The order here is the order in the tree. An engine missing from the table cannot be chosen on
// the page.
constexpr TEngine kEngines[] = {
    {"Alerte vidéo", AnalyseType::VideoAlert, "warning"},
    {"Absys - LPR", AnalyseType::Absys, "camera+plate"},
    {"ACIC - ActivityDetection", AnalyseType::ACIC, "analyse"},
    {"AXIS - Perimeter Defender", AnalyseType::AxisPD, "dome"},
    {"Bosch - Tamper detection", AnalyseType::BoschTamper, "camera+warning"},
    {"Canon - Intelligent Function", AnalyseType::CanonIF, "camera+analyse"},
    {"Digital Barriers - SafeZone", AnalyseType::SafeZone, "area"},
    {"Digital Barriers - SmartVis", AnalyseType::Quorvane, "area"},
    {"HIKVision - LPR", AnalyseType::HikvisionLPR, "plate"},
    {"Survision - Visipak/Micropack", AnalyseType::Survision, "camera+plate"},
    {"Vaxtor Systems - VaxALPR", AnalyseType::Vaxtor, "plate+search"},
};

// A new filter is named by its engine, so that the tree tells one kind from another.
std::string_view GetEngineName(AnalyseType type)
{
    const auto engine = std::ranges::find(kEngines, type, &TEngine::type);
    return engine != std::end(kEngines) ? engine->name : "Nouveau filtre";
}

} // namespace

CQVPropPageAnalyseVideo::CQVPropPageAnalyseVideo(CQVListBubbleFilterAnalyse& filters)
    : CQVMyPropertyPage(kListPage), m_filters(filters)
{
    Form form(this);
    m_types = form.AddGroup("Analyse vidéo").Add<QTreeWidget>("types", {});
    m_types->setHeaderHidden(true);
    m_types->setIconSize({24, 24});
}

// The tree is made anew each time, so that nothing stays selected from an earlier visit.
void CQVPropPageAnalyseVideo::SetObject(const CQVTreeObject&)
{
    m_types->clear();
    // The root carries no type in its data, which is how Add tells it from an engine. Its parent
    // in the constructor makes the tree its owner, so the next clear deletes it with its children.
    auto* root = new QTreeWidgetItem(m_types, {TranslateToQt("Analyse vidéo")});
    root->setIcon(0, GetIcon("video+analyse"));
    for (const TEngine& engine : kEngines)
    {
        auto* item = new QTreeWidgetItem(root, {TranslateToQt(engine.name)});
        item->setIcon(0, GetIcon(engine.icon));
        item->setData(0, Qt::UserRole, static_cast<int>(engine.type));
    }
    root->setExpanded(true);
}

CQVObject* CQVPropPageAnalyseVideo::Add()
{
    const QTreeWidgetItem* item = m_types->currentItem();
    // Two cases end here: nothing is selected, or the selected item is the root, whose data is an
    // invalid QVariant. Without the second test toInt would give 0, and the root would pass for an
    // engine type.
    if (!item || !item->data(0, Qt::UserRole).isValid())
    {
        ShowMessage(this, "Choisissez d'abord dans la liste le moteur d'analyse du nouveau filtre.");
        return nullptr;
    }
    const auto type = static_cast<AnalyseType>(item->data(0, Qt::UserRole).toInt());
    CQVBubbleFilterAnalyseBasic* filter = m_filters.CreateByType(type);
    // A null filter is passed on to the caller without a name. The name is translated once, here,
    // and stored as plain text in the filter.
    if (filter)
        filter->SetName(Translate(GetEngineName(type)));
    return filter;
}
