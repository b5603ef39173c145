"""What the whole-server benchmarks share: a site of real processes, readings from /proc, and a bare RTSP viewer."""

import contextlib
import os
import re
import sys
import tempfile
import time
from pathlib import Path

sys.path[:0] = [str(Path(__file__).resolve().parents[1] / "tests" / folder) for folder in ("e2e", "peers")]
from rtsp_viewer import TAIL, Viewer  # noqa: E402, F401
from server_fixture import Cameras, Server  # noqa: E402


@contextlib.contextmanager
def site():
    """A server that is not configured yet, and its cameras. Everything is stopped and deleted afterwards."""
    with tempfile.TemporaryDirectory(prefix="tovu-bench-") as folder:
        server, cameras = Server(folder), Cameras(Path(folder))
        server.write_setup(level=1)
        try:
            yield server, cameras
        finally:
            if server.process:
                server.kill()
            for camera in cameras.all:
                camera.stop()


def cpu_seconds(pid):
    """User and system time of all its threads, from the process's own CPU clock (see clock_getcpuclockid)."""
    return time.clock_gettime(~pid << 3 | 2)


def status(pid, field):
    return status_of(Path(f"/proc/{pid}"), field)


def switches(pid):
    """Voluntary and involuntary context switches of all its threads so far: each is a wake-up or a preemption."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        with contextlib.suppress(FileNotFoundError, TypeError):  # the thread has just ended
            total += status_of(task, "voluntary_ctxt_switches") + status_of(task, "nonvoluntary_ctxt_switches")
    return total


def status_of(folder, field):
    return int(re.search(rf"^{field}:\s*(\d+)", (folder / "status").read_text(), re.M)[1])


def private_mib(pid):
    return status(pid, "RssAnon") / 1024


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


