"""What the whole-program tests rely on of their own harness: a test run that is killed takes its programs with it, a free port is
found however crowded the range of the machine's tests is, and a player whose pipeline fails says so at once."""

import os
import subprocess
import sys
import textwrap
import time

import pytest
from harness import BIN_DIR, PATIENCE, PEERS_DIR, SOURCE_DIR, free_port, wait_until
from monitor_fixture import is_alive

E2E_DIR = SOURCE_DIR / "tests" / "e2e"

# A run that starts a server with a camera and a monitor, writes their ids and then waits to be killed.
RUN_THAT_IS_KILLED = """
import threading
from pathlib import Path

from monitor_fixture import idle_monitor, monitor  # noqa: F401
from server_fixture import cameras, server  # noqa: F401


def test_waits_to_be_killed(server, cameras, monitor):
    server.configure(cameras.rtsp())
    server.start()
    pids = [server.process.pid, monitor.process.pid, *[camera.process.pid for camera in cameras.all]]
    Path({pids!r}).write_text(" ".join(map(str, pids)))
    threading.Event().wait()
"""


@pytest.mark.parametrize("workers", [[], ["-n", "1"]], ids=["alone", "with a worker"])
def test_a_run_that_is_killed_leaves_no_program_behind(tmp_path, workers):
    """The server, its camera and the monitor lead process groups of their own, which a signal to the run's group misses: they end
    with the run all the same, killed here as a time-out or a lost terminal would kill it."""
    pids = tmp_path / "pids"
    (tmp_path / "test_killed.py").write_text(RUN_THAT_IS_KILLED.format(pids=str(pids)))
    # The run starts in its own folder, so it is handed the programs' folder as this run resolved it.
    environment = {**os.environ, "TOVU_BIN_DIR": str(BIN_DIR),
                   "PYTHONPATH": os.pathsep.join(map(str, (E2E_DIR, SOURCE_DIR / "tests" / "peers")))}
    said = tmp_path / "run.log"
    with said.open("w") as output:
        run = subprocess.Popen([sys.executable, "-B", "-m", "pytest", "-q", "-p", "no:cacheprovider", "--rootdir", tmp_path,
                                "--basetemp", tmp_path / "run", *workers, tmp_path / "test_killed.py"],
                               env=environment, cwd=tmp_path, stdout=output, stderr=subprocess.STDOUT, process_group=0)
    try:
        wait_until(lambda: pids.exists() and pids.read_text() or run.poll() is not None, "the run's programs")
        assert run.poll() is None, said.read_text()
        started = [int(pid) for pid in pids.read_text().split()]
        assert len(started) == 3 and all(map(is_alive, started)), said.read_text()
    finally:
        run.kill()
        run.wait()
    wait_until(lambda: not any(map(is_alive, started)), f"the end of {started} after the run's")


# Every port of the range is free for TCP and taken for UDP, so that each draw there reserves its name and then fails; in a
# network of the test's own, where the abstract socket names are the test's own too.
CROWDED_RANGE = """
import socket
from harness import FIRST_PORT, _first_ephemeral_port, free_port, release_ports

def reserved(port):
    with socket.socket(socket.AF_UNIX) as probe:
        try:
            probe.bind(f"\\0tovu-test-port-{port}")
        except OSError:
            return True
    return False

first_ephemeral = _first_ephemeral_port()
crowd = []
for port in range(FIRST_PORT, first_ephemeral):
    crowd.append(socket.socket(socket.AF_INET, socket.SOCK_DGRAM))
    crowd[-1].bind(("", port))
given = [free_port() for _ in range(5)]
assert len(set(given)) == 5 and all(port >= first_ephemeral and reserved(port) for port in given), given
assert not [port for port in range(FIRST_PORT, first_ephemeral) if reserved(port)], "failed draws keep their names"
release_ports()
assert not any(map(reserved, given))
for udp in crowd:
    udp.close()
assert FIRST_PORT <= free_port() < first_ephemeral
print("done")
"""


def test_a_crowded_range_gives_ports_of_the_system_and_a_failed_draw_keeps_no_reservation():
    if subprocess.run(["unshare", "-rn", "true"]).returncode != 0:
        pytest.skip("network namespaces are not allowed here")
    script = "import subprocess; subprocess.run(['ip', 'link', 'set', 'lo', 'up'], check=True)\n" + textwrap.dedent(CROWDED_RANGE)
    checked = subprocess.run(["unshare", "-rn", sys.executable, "-B", "-c", script], cwd=E2E_DIR, capture_output=True, text=True,
                             timeout=PATIENCE, env={**os.environ, "PATH": f"{os.environ.get('PATH', '')}:/sbin:/usr/sbin"})
    assert checked.returncode == 0 and checked.stdout == "done\n", checked.stdout + checked.stderr



def test_a_player_whose_pipeline_fails_ends_at_once_with_gstreamers_words():
    """Nobody listens on the port: the player reads the error from the bus instead of waiting out its time-out."""
    began = time.monotonic()
    played = subprocess.run([PEERS_DIR / "gst_player.py", f"rtsp://127.0.0.1:{free_port()}/live", "--timeout", str(PATIENCE)],
                            capture_output=True, text=True, timeout=2 * PATIENCE)
    assert played.returncode == 1 and "the player failed: source: Could not open resource" in played.stderr, played.stderr
    assert time.monotonic() - began < PATIENCE / 2
