#include "monitor/commonfiles/System/QVObject.h"

#include "monitor/commonfiles/System/QVMemory.h"

namespace Monitor
{

CQVObject::CQVObject()
{
    CQVMemory::Get().CountObjects(1);
}

CQVObject::~CQVObject()
{
    CQVMemory::Get().CountObjects(-1);
}

} // namespace Monitor
