/* A disk that stalls, for a whole program under LD_PRELOAD: while the file $STALL_FLAG exists, every write and sync to a file below
   $STALL_DIR waits, as one that the kernel holds for a disk that does not answer. The first write that waits creates
   $STALL_FLAG.held, so that a test knows that one is held. Built by the test that uses it. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

static int IsBelowStalledFolder(int fd)
{
    const char* folder = getenv("STALL_DIR");
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = folder ? readlink(link, path, sizeof path - 1) : -1;
    if (length <= 0)
        return 0;
    path[length] = 0;
    return strncmp(path, folder, strlen(folder)) == 0;
}

static void WaitWhileStalled(int fd)
{
    const char* flag = getenv("STALL_FLAG");
    if (!flag || !IsBelowStalledFolder(fd))
        return;
    int said = 0;
    while (access(flag, F_OK) == 0)
    {
        if (!said)
        {
            char held[4096];
            snprintf(held, sizeof held, "%s.held", flag);
            close(open(held, O_CREAT | O_WRONLY | O_CLOEXEC, 0600));
            said = 1;
        }
        usleep(20000);
    }
}

typedef ssize_t (*WriteCall)(int, const void*, size_t);
typedef ssize_t (*WriteAtCall)(int, const void*, size_t, off_t);
typedef ssize_t (*WriteVectorCall)(int, const struct iovec*, int, off_t);
typedef int (*SyncCall)(int);

#define NEXT(name, type) static type next; if (!next) next = (type)dlsym(RTLD_NEXT, name)

ssize_t write(int fd, const void* data, size_t size)
{
    NEXT("write", WriteCall);
    WaitWhileStalled(fd);
    return next(fd, data, size);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    NEXT("pwrite", WriteAtCall);
    WaitWhileStalled(fd);
    return next(fd, data, size, offset);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off_t offset)
{
    NEXT("pwrite64", WriteAtCall);
    WaitWhileStalled(fd);
    return next(fd, data, size, offset);
}

ssize_t pwritev(int fd, const struct iovec* pieces, int count, off_t offset)
{
    NEXT("pwritev", WriteVectorCall);
    WaitWhileStalled(fd);
    return next(fd, pieces, count, offset);
}

ssize_t pwritev64(int fd, const struct iovec* pieces, int count, off_t offset)
{
    NEXT("pwritev64", WriteVectorCall);
    WaitWhileStalled(fd);
    return next(fd, pieces, count, offset);
}

int fsync(int fd)
{
    NEXT("fsync", SyncCall);
    WaitWhileStalled(fd);
    return next(fd);
}

int fdatasync(int fd)
{
    NEXT("fdatasync", SyncCall);
    WaitWhileStalled(fd);
    return next(fd);
}
