#include "System/Thread/QVStopFirst.h"

void CQVStopFirst::operator delete(CQVStopFirst* object, std::destroying_delete_t)
{
    object->StopBeforeDestroy();
    void* const whole = dynamic_cast<void*>(object); // the start of the most derived object
    object->~CQVStopFirst();                         // virtual: from the most derived class down
    ::operator delete(whole);
}
