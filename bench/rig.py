"""What the whole-server benchmarks share: a site of real processes, readings from /proc, and a bare RTSP viewer."""

import base64
import contextlib
import os
import re
import socket
import sys
import tempfile
import time
from pathlib import Path

sys.path[:0] = [str(Path(__file__).resolve().parents[1] / "tests" / folder) for folder in ("e2e", "peers")]
from server_fixture import PASSWORD, USER, Cameras, Server  # noqa: E402

TAIL = 16  # the last bytes of a frame, which tell it from the others of the clip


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


class Viewer:
    """Plays a stream over interleaved TCP. `frames` gets the tail of each frame and the time at which its last byte was read."""

    def __init__(self, server, stream):
        self.socket = socket.create_connection(("127.0.0.1", server.rtsp_port), timeout=30)
        self.frames, self.pending, self.tail = [], b"", b""
        url = f"rtsp://127.0.0.1:{server.rtsp_port}/stream?guid={stream}"
        self.request("DESCRIBE", url, "Accept: application/sdp")
        reply = self.request("SETUP", url + "&trackID=1", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1")
        self.request("PLAY", url, re.search(r"Session: *[^;\r]+", reply)[0])

    def request(self, method, url, header):
        login = base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()
        self.socket.sendall(f"{method} {url} RTSP/1.0\r\nCSeq: 1\r\nAuthorization: Basic {login}\r\n{header}\r\n\r\n".encode())
        reply = ""
        while not reply.endswith("\r\n\r\n"):
            byte = self.socket.recv(1)
            assert byte, f"no answer to {method}"
            reply += byte.decode("cp1252")
        assert reply.startswith("RTSP/1.0 200"), reply
        length = re.search(r"Content-Length: *(\d+)", reply, re.I)
        for _ in range(int(length[1]) if length else 0):
            self.socket.recv(1)
        return reply

    def read(self):
        received = self.socket.recv(1 << 20)
        now, data, at = time.time(), self.pending + received, 0
        assert received, "the server closed a viewer's connection"
        while at + 4 <= len(data) and (end := at + 4 + (data[at + 2] << 8 | data[at + 3])) <= len(data):
            # The payload of a fragment follows 4 bytes of framing, 12 of RTP and 2 of its own.
            self.tail = (self.tail + data[max(at + 18, end - TAIL) : end])[-TAIL:]
            if data[at + 5] & 0x80:
                self.frames.append((self.tail, now))
            at = end
        self.pending = data[at:]
