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
    return int(re.search(rf"^{field}:\s*(\d+)", Path(f"/proc/{pid}/status").read_text(), re.M)[1])


def private_mib(pid):
    return status(pid, "RssAnon") / 1024


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))


