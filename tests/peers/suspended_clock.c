/* A machine that was suspended, for a whole program under LD_PRELOAD: its monotonic clock reads less by the number of
   nanoseconds that the 8 bytes of the file $SUSPENDED_CLOCK hold, while its wall clock and its boot time read as they are.
   A test that stops the program, waits, adds the wait to that file and lets it go on has played a suspend of that length:
   the ticks stood still while the wall clock and the boot time ran on. Built by the test that uses it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

static const volatile int64_t* g_suspended;
static int (*g_realClockGettime)(clockid_t, struct timespec*);

/* Before the program's threads start. */
__attribute__((constructor)) static void MapSuspended(void)
{
    g_realClockGettime = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
    const char* path = getenv("SUSPENDED_CLOCK");
    const int fd = path ? open(path, O_RDONLY | O_CLOEXEC) : -1;
    void* map = fd >= 0 ? mmap(NULL, sizeof(int64_t), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (fd >= 0)
        close(fd);
    g_suspended = map == MAP_FAILED ? NULL : (const volatile int64_t*)map;
}

int clock_gettime(clockid_t id, struct timespec* now)
{
    const int result = g_realClockGettime(id, now);
    if (result != 0 || !g_suspended || (id != CLOCK_MONOTONIC && id != CLOCK_MONOTONIC_RAW && id != CLOCK_MONOTONIC_COARSE))
        return result;
    const int64_t ns = (int64_t)now->tv_sec * 1000000000 + now->tv_nsec - *g_suspended;
    now->tv_sec = ns / 1000000000;
    now->tv_nsec = ns % 1000000000;
    return result;
}
