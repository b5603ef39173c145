"""The real `tovumonitor`, run in the foreground from a folder of its own, with no systemd and no time server.

    def test_something(monitor):                      # already started
        server = monitor.spawn([program, "start"])    # as an ordinary user, with TOVU_RUN_DIR set
        monitor.wait_for_journal("start application")

`idle_monitor` is the same before `start()`, for tests that set `config`, `setup` or `environment` first. At the end, the monitor
must stop cleanly, and whatever it restarted is killed.
"""

import html
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import urllib.request
from pathlib import Path

import pytest
from harness import BIN_DIR, PATIENCE, PEERS_DIR, SOURCE_DIR, free_port, popen, stop_in_order, wait_until

IS_ROOT = os.geteuid() == 0
USER = 65534 if IS_ROOT else os.geteuid()  # who runs the watched programs
STRANGER = 65533  # another user; only root can act as one

needs_root = pytest.mark.skipif(not IS_ROOT, reason="only root can act as other users")


def as_user(user, groups=()):
    """Arguments for `subprocess` that run a program as that user."""
    return {"user": user, "group": user, "extra_groups": list(groups)} if IS_ROOT else {}


def is_alive(pid):
    try:
        return Path(f"/proc/{pid}/stat").read_text().rpartition(")")[2].split()[0] != "Z"
    except OSError:
        return False


def ini_text(sections):
    return "".join(f"[{name}]\n" + "".join(f"{k}={v}\n" for k, v in keys.items()) for name, keys in sections.items())


class Monitor:
    def __init__(self):
        # Not pytest's tmp_path, which other users cannot enter.
        self.folder = Path(tempfile.mkdtemp(prefix="tovu-monitor-")).resolve()
        self.folder.chmod(0o755)
        self.program_dir = self.make_folder("program", 0o755)
        self.program = Path(shutil.copy(BIN_DIR / "tovumonitor", self.program_dir))
        self.program.chmod(0o755)
        shutil.copytree(SOURCE_DIR / "packaging" / "monitor" / "www", self.program_dir / "www")
        self.run_dir = self.folder / "run"
        self.port = free_port()
        self.config = {"config": {"port": self.port}, "ntp": {"enabled": 0}, "parameters": {}}
        self.setup = {"Debug": {"Level": 3}}
        self.environment = {
            **os.environ,
            "TOVU_RUN_DIR": str(self.run_dir),
            "TOVU_DATA_HOME": str(self.folder / "data"),
            "TOVU_UNIT_DIR": str(self.folder / "units"),
            "NOTIFY_SOCKET": str(self.folder / "notify"),
        }
        self.notifications = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.notifications.bind(self.environment["NOTIFY_SOCKET"])
        self.notifications.settimeout(PATIENCE)
        self.process = None
        self._spawned = []

    def make_folder(self, name, mode=0o777):
        """By default, one in which every user can write."""
        path = self.folder / name
        path.mkdir(exist_ok=True)
        path.chmod(mode)
        return path

    def start(self, wrapper=(), **options):
        """The wrapper is a command that ends by running the one that follows it, in the same process."""
        (self.program_dir / "config.ini").write_text(ini_text(self.config))
        (self.program_dir / "setup.ini").write_text(ini_text(self.setup))
        command = [*wrapper, self.program]
        self.process = popen(command, env=self.environment, stdin=subprocess.DEVNULL, **options)
        assert self.notifications.recv(64) == b"READY=1"
        return self

    def stop(self):
        process, self.process = self.process, None
        stop_in_order(process)
        assert self.notifications.recv(64) == b"STOPPING=1"

    def crash(self):
        process, self.process = self.process, None
        process.kill()
        process.wait()

    def install_peer(self, script, folder):
        """Copies a script of tests/peers to where any user can run it."""
        target = self.make_folder(folder, 0o755)
        for name in (script, "monitor_pipes.py"):
            Path(shutil.copy(PEERS_DIR / name, target)).chmod(0o755)
        return target / script

    def spawn(self, command, environment=None, user=USER, groups=(), **options):
        """Starts a program that can find this monitor. It leads a process group of its own (see Server.launch)."""
        variables = {"PATH": "/usr/bin:/bin", "LANG": "C.UTF-8", "TOVU_RUN_DIR": self.run_dir, **(environment or {})}
        options.setdefault("cwd", self.folder)
        options.setdefault("process_group", 0)
        process = popen(command, env={k: str(v) for k, v in variables.items()}, **as_user(user, groups), **options)
        self._spawned.append(process)
        return process

    def run_client(self, code, user=USER):
        """Runs Python code to its end, with everything of `monitor_pipes` at hand."""
        folder = self.install_peer("monitor_pipes.py", "client").parent
        client = self.spawn(["/usr/bin/python3", "-B", "-c", "from monitor_pipes import *\n" + code], user=user, cwd=folder)
        assert client.wait(PATIENCE) == 0

    @property
    def data_dir(self):
        return next((self.folder / "data" / "tovumonitor").iterdir())

    def journal(self, application=None):
        """The texts of the journal's lines; with `application`, of those about that process."""
        days = "".join(day.read_text(errors="replace") for day in sorted(self.folder.glob("data/*/*/*.html")))
        rows = re.findall(r"<tr><td>[^<]*</td><td>(\d+)</td><td>([^<]*)</td></tr>", days)
        return [html.unescape(text) for number, text in rows if application in (None, int(number))]

    def wait_for_journal(self, text, application=None):
        lines = lambda: [line for line in self.journal(application) if text in line]
        return wait_until(lines, f"{text!r} in the journal")[0]

    def wait_for_restart(self, pid):
        """The id of the process that replaces `pid`."""
        return int(self.wait_for_journal("create process successfull", pid).split("'")[1])

    def restarted(self):
        return [int(line.split("'")[1]) for line in self.journal() if line.startswith("create process successfull")]

    def get(self, target):
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(f"http://127.0.0.1:{self.port}{target}", timeout=PATIENCE) as answer:
            return answer.read()

    def get_json(self, target):
        return json.loads(self.get(target).decode("utf-8"))

    def _kill_restarted(self):
        """The monitor may have started some without a line in the journal, while it retried a program that kept failing."""
        mark = f"TOVU_RUN_DIR={self.run_dir}\0".encode()
        for pid in [int(name) for name in os.listdir("/proc") if name.isdigit() and int(name) != os.getpid()]:
            try:
                if mark in Path(f"/proc/{pid}/environ").read_bytes():  # still ours, and no reuse of its id
                    os.kill(pid, signal.SIGKILL)
            except OSError:
                pass

    def close(self):
        try:
            if self.process:
                self.stop()
        finally:
            self._kill_restarted()
            for process in self._spawned:
                process.kill()
                process.wait()
            self.notifications.close()
            shutil.rmtree(self.folder, ignore_errors=True)


@pytest.fixture
def idle_monitor():
    instance = Monitor()
    yield instance
    instance.close()


@pytest.fixture
def monitor(idle_monitor):
    return idle_monitor.start()
