"""A folder that can turn read-only under the programs that write into it, as a disk does that the system remounts read-only.

    switchable_folder.py BACKING MOUNT_POINT SWITCH

Shows BACKING at MOUNT_POINT through FUSE. While the file SWITCH exists, everything that would change the folder fails with
EROFS, also through the files that are already open, until SWITCH is removed. It runs until it is unmounted, and dies with its
parent, so that a private mount namespace goes with the program that it serves.
"""

import ctypes
import errno
import os
import signal
import sys

from fusepy import FUSE, FuseOSError, Operations

PR_SET_PDEATHSIG = 1


class Switchable(Operations):
    def __init__(self, backing, switch):
        self.backing, self.switch = backing, switch

    def path(self, partial):
        return os.path.join(self.backing, partial.lstrip("/"))

    def refuse_while_read_only(self):
        if os.path.exists(self.switch):
            raise FuseOSError(errno.EROFS)

    def call(self, function, *arguments):
        try:
            return function(*arguments)
        except OSError as error:
            raise FuseOSError(error.errno) from None

    # What reads.
    def getattr(self, path, fh=None):
        status = self.call(os.lstat, self.path(path))
        names = ("st_mode", "st_nlink", "st_uid", "st_gid", "st_size", "st_atime", "st_mtime", "st_ctime", "st_ino")
        return {name: getattr(status, name) for name in names}

    def readdir(self, path, fh):
        return [".", "..", *self.call(os.listdir, self.path(path))]

    def statfs(self, path):
        status = self.call(os.statvfs, self.path(path))
        names = ("f_bsize", "f_frsize", "f_blocks", "f_bfree", "f_bavail", "f_files", "f_ffree", "f_favail", "f_namemax")
        return {name: getattr(status, name) for name in names}

    def open(self, path, flags):
        if flags & (os.O_WRONLY | os.O_RDWR | os.O_TRUNC):
            self.refuse_while_read_only()
        return self.call(os.open, self.path(path), flags)

    def read(self, path, size, offset, fh):
        return self.call(os.pread, fh, size, offset)

    def release(self, path, fh):
        return self.call(os.close, fh)

    def flush(self, path, fh):
        return 0

    # What writes.
    def create(self, path, mode, fi=None):
        self.refuse_while_read_only()
        return self.call(os.open, self.path(path), os.O_WRONLY | os.O_CREAT | os.O_TRUNC, mode)

    def write(self, path, data, offset, fh):
        self.refuse_while_read_only()
        return self.call(os.pwrite, fh, data, offset)

    def truncate(self, path, length, fh=None):
        self.refuse_while_read_only()
        return self.call(os.truncate, fh if fh is not None else self.path(path), length)

    def fsync(self, path, datasync, fh):
        self.refuse_while_read_only()
        return self.call(os.fdatasync if datasync else os.fsync, fh)

    def mkdir(self, path, mode):
        self.refuse_while_read_only()
        return self.call(os.mkdir, self.path(path), mode)

    def rmdir(self, path):
        self.refuse_while_read_only()
        return self.call(os.rmdir, self.path(path))

    def unlink(self, path):
        self.refuse_while_read_only()
        return self.call(os.unlink, self.path(path))

    def rename(self, old, new):
        self.refuse_while_read_only()
        return self.call(os.rename, self.path(old), self.path(new))

    def chmod(self, path, mode):
        self.refuse_while_read_only()
        return self.call(os.chmod, self.path(path), mode)

    def chown(self, path, uid, gid):
        self.refuse_while_read_only()
        return self.call(os.chown, self.path(path), uid, gid)

    def utimens(self, path, times=None):
        self.refuse_while_read_only()
        return self.call(os.utime, self.path(path), times)


if __name__ == "__main__":
    backing, point, switch = sys.argv[1:4]
    ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGKILL)
    FUSE(Switchable(os.path.abspath(backing), os.path.abspath(switch)), point, foreground=True, nothreads=False)
