/*
 * Makes the item that "Ajouter" asks for: a preset or a tour in the PTZ manager of the camera that
 * SetObject found, which must therefore run before AppendItem, or a gate in the automaton.
 */
#include "Pages/PTZ/PTZListPages.h"

#include "Automaton/Gates/QVPorteSequential.h"
#include "Automaton/QVAutomate.h"
#include "Periphs/PTZ/QVPTZBasic.h"
#include "Periphs/QVPeriphBasic.h"

#include <QApplication>
#include <thread>

namespace
{

constexpr auto kStoreTime = std::chrono::milliseconds(500);

} // namespace

void CQVPropPageListPrepos::SetObject(const CQVTreeObject& node)
{
    m_device = FindObject<CQVPeriphBasic>(node);
}

CQVObject& CQVPropPageListPrepos::AppendItem()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_device->StartDevice();
    CQVPTZPosition& preset = *m_device->GetPTZ()->AddPosition(std::make_unique<CQVPTZPosition>());
    // Blocks the GUI thread, hence the wait cursor; StopDevice must come after the wait, or the
    // camera could stop before the preset is stored.
    std::this_thread::sleep_for(kStoreTime);
    m_device->StopDevice();
    QApplication::restoreOverrideCursor();
    return preset;
}

void CQVPropPageListRondes::SetObject(const CQVTreeObject& node)
{
    m_device = FindObject<CQVPeriphBasic>(node);
}

CQVObject& CQVPropPageListRondes::AppendItem()
{
    return *m_device->GetPTZ()->GetTourList().AddNew();
}

CQVObject& CQVPropPageListPTZSelection::AppendItem()
{
    return *m_automaton.AddGate(std::make_unique<CQVPortePTZSELECTION>());
}
