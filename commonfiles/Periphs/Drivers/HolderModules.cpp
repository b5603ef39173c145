#include "Periphs/Drivers/HolderModules.h"

#include "Periphs/QVPeriphBasic.h"
#include "System/Log.h"

CQVModuleIOHolder::~CQVModuleIOHolder() = default;

bool CQVModuleIOHolder::Start()
{
    if (IsStarted())
        return true;
    const CQVPeriphBasic* device = GetPeriph();
    QV_WARNING("periph", "%s : the inputs and outputs of this camera are not read nor driven",
               device ? device->GetLabel().c_str() : std::string(GetClassName()).c_str());
    SetStarted(true);
    return true;
}

void CQVModuleIOHolder::Stop()
{
    SetStarted(false);
}

CQVModuleIOSonyG6::~CQVModuleIOSonyG6() = default;

CQVModuleIOPanasonic::~CQVModuleIOPanasonic() = default;
