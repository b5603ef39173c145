"""What every whole-program test needs: the built programs, free ports and patient waiting."""

import ctypes
import os
import queue
import random
import signal
import socket
import subprocess
import threading
import time
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]
PEERS_DIR = SOURCE_DIR / "tests" / "peers"
BIN_DIR = Path(os.environ.get("TOVU_BIN_DIR", SOURCE_DIR / "build" / "release" / "bin")).resolve()

# Only a failing test ever waits this long, so it can afford to be generous with a loaded machine.
PATIENCE = 60

# The rule of tests/support/Places.cpp, with the same reservations: a port between FIRST_PORT and the ephemeral ports, else when
# the tests of the machine crowd that range one that the system gives; reserved until the test ends (release_ports).
FIRST_PORT = 21000
DRAWS = 200
_reservations = []


def _first_ephemeral_port():
    try:
        return int(Path("/proc/sys/net/ipv4/ip_local_port_range").read_text().split()[0])
    except (OSError, ValueError, IndexError):
        return 32768


def _port_of_the_system():
    with socket.socket() as probe:
        probe.bind(("", 0))
        return probe.getsockname()[1]


def _take(port):
    """Reserves the port if it is free for TCP and UDP to a peer that binds without SO_REUSEADDR, and lets go of it at once if it
    is not."""
    reservation = socket.socket(socket.AF_UNIX)
    try:
        reservation.bind(f"\0tovu-test-port-{port}")
        for kind in (socket.SOCK_STREAM, socket.SOCK_DGRAM):
            with socket.socket(socket.AF_INET, kind) as probe:
                probe.bind(("", port))
    except OSError:
        reservation.close()
        return False
    _reservations.append(reservation)
    return True


def free_port():
    """A port free for TCP and UDP, reserved against the other tests of the machine."""
    draw = random.SystemRandom()
    last = _first_ephemeral_port() - 1
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        for port in [draw.randrange(FIRST_PORT, last) for _ in range(DRAWS) if last > FIRST_PORT]:
            if _take(port):
                return port
        for _ in range(DRAWS):
            if _take(port := _port_of_the_system()):
                return port
        time.sleep(0.05)
    raise RuntimeError(f"no free port for {PATIENCE} s")


def release_ports():
    """Lets the other tests have the ports again, once the programs that used them have ended."""
    while _reservations:
        _reservations.pop().close()


PR_SET_PDEATHSIG = 1
# Looked up here, since the child that calls it must do no more than it needs between the fork and the exec.
_prctl = ctypes.CDLL(None, use_errno=True).prctl


class _Spawner:
    """Forks the programs of the tests from one thread that lives as long as the test run. Each child asks the kernel for SIGKILL
    when the thread that forked it ends (PR_SET_PDEATHSIG), so that a run that is itself killed leaves none of its servers,
    monitors and cameras behind, although they lead process groups of their own; forked from a test's own thread, which may end
    first, a child would die with that thread."""

    def __init__(self):
        self._requests = queue.SimpleQueue()
        self._thread = None
        self._lock = threading.Lock()

    def popen(self, command, preexec_fn=None, **options):
        with self._lock:
            if self._thread is None:
                self._thread = threading.Thread(target=self._serve, name="spawner", daemon=True)
                self._thread.start()
        answer = queue.SimpleQueue()
        self._requests.put((command, self._dying_with(os.getpid(), preexec_fn), options, answer))
        outcome = answer.get()
        if isinstance(outcome, BaseException):
            raise outcome
        return outcome

    def _serve(self):
        while True:
            command, prepare, options, answer = self._requests.get()
            try:
                answer.put(subprocess.Popen(command, preexec_fn=prepare, **options))
            except BaseException as error:  # noqa: BLE001 -- raised again on the caller's thread
                answer.put(error)

    @staticmethod
    def _dying_with(parent, then):
        def prepare():
            # The parent may have ended between the fork and the request, and the kernel would then never send the signal.
            if _prctl(PR_SET_PDEATHSIG, signal.SIGKILL, 0, 0, 0) != 0 or os.getppid() != parent:
                os._exit(127)
            if then is not None:
                then()

        return prepare


_spawner = _Spawner()


def popen(command, **options):
    """subprocess.Popen, for a program that must end with the test run however the run ends."""
    return _spawner.popen(command, **options)


def wait_until(condition, what="the condition", limit=PATIENCE):
    """Returns the first true result of `condition`; fails the test when there is none in time."""
    deadline = time.monotonic() + limit
    while not (result := condition()):
        assert time.monotonic() < deadline, f"gave up waiting for {what}"
        time.sleep(0.02)
    return result


def stop_in_order(process):
    """Stops one of our programs as SIGTERM does, which must end it with code 0 in time; it is killed in any case."""
    process.terminate()
    try:
        assert process.wait(PATIENCE) == 0
    finally:
        process.kill()


def is_listening(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", port)) == 0
