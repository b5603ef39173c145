// The base of every object whose threads call its virtual functions: streams and the other objects of a device, devices,
// sockets and the pipeline configurations of cameras and microphones.
// Such an object must be stopped while all of it is whole, before the first of its destructors runs, and by its own stop, that
// of its most derived class, since a derived class may end more than the base knows of. delete does both: the destroying
// operator delete below calls StopBeforeDestroy on the whole object, then destroys it from the most derived class down and
// frees it. The destructor is virtual, so every unique_ptr that owns one does the same, whatever the class that it names. A
// class of such a family therefore writes no destructor to stop itself.
//
// An object that lives on the stack or inside another object is not ended by delete: its owner stops it before it goes.
//
// A family names it as its first base, so that the compiler sees delete free the pointer that new gave.
//
// It has no thread and no lock of its own: StopBeforeDestroy runs on the thread that deletes, with the family's own locks.
#pragma once

#include <cstddef>
#include <new>

class CQVStopFirst
{
public:
    CQVStopFirst(const CQVStopFirst&) = delete;
    CQVStopFirst& operator=(const CQVStopFirst&) = delete;

    // Stops the object, then destroys it and frees it: delete calls this in place of the destructor.
    static void operator delete(CQVStopFirst* object, std::destroying_delete_t);
    // Out of line, as the delete above, so that the compiler pairs each new with its delete.
    static void* operator new(std::size_t size);
    static void operator delete(void* memory); // for a constructor that throws

protected:
    CQVStopFirst() = default;
    virtual ~CQVStopFirst() = default;

    // The family's stop, called virtually so that the most derived override runs. It may find the object already stopped.
    virtual void StopBeforeDestroy() = 0;
};
