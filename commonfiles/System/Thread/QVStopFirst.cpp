#include "System/Thread/QVStopFirst.h"

void CQVStopFirst::operator delete(CQVStopFirst* object, std::destroying_delete_t)
{
    object->StopBeforeDestroy();
    void* const whole = dynamic_cast<void*>(object); // the start of the most derived object
    object->~CQVStopFirst();                         // virtual: from the most derived class down
    ::operator delete(whole);
}

void* CQVStopFirst::operator new(std::size_t size)
{
    return ::operator new(size);
}

void CQVStopFirst::operator delete(void* memory)
{
    ::operator delete(memory);
}
