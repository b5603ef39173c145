"""What every whole-program test needs: the built programs, free ports and patient waiting."""

import os
import random
import socket
import time
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]
PEERS_DIR = SOURCE_DIR / "tests" / "peers"
BIN_DIR = Path(os.environ.get("TOVU_BIN_DIR", SOURCE_DIR / "build" / "release" / "bin")).resolve()

# Only a failing test ever waits this long, so it can afford to be generous with a loaded machine.
PATIENCE = 60

_reservations = []


def free_port():
    """A port below the ephemeral range, reserved against other tests (see tests/support/Places.cpp) until this process ends."""
    while True:
        port = random.SystemRandom().randrange(21000, 29000)
        reservation = socket.socket(socket.AF_UNIX)
        try:
            reservation.bind(f"\0tovu-test-port-{port}")
            for kind in (socket.SOCK_STREAM, socket.SOCK_DGRAM):
                with socket.socket(socket.AF_INET, kind) as probe:
                    probe.bind(("", port))
        except OSError:
            reservation.close()
            continue
        _reservations.append(reservation)
        return port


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
