"""The real program on a real X server."""

import os
import subprocess

import pytest
from harness import PATIENCE, is_listening, wait_until


@pytest.fixture
def xdotool(server):
    """Gives the server a display, and the test a way to drive it."""
    # With a display but no session bus, D-Bus would fork a launcher for one, and a fork of a sanitized program that runs
    # threads can hang in the allocator for good. A bus that is not there fails at once, and the windows need none.
    server.environment["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={server.folder / 'no-session-bus'}"
    with subprocess.Popen(["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0", "1280x1024x24"], stdout=subprocess.PIPE, text=True) as screen:
        display = server.environment["DISPLAY"] = ":" + screen.stdout.readline().strip()
        yield lambda *arguments: subprocess.run(
            ["xdotool", *map(str, arguments)], env={**os.environ, "DISPLAY": display}, capture_output=True, text=True, timeout=PATIENCE
        ).stdout.strip()
        screen.terminate()


def test_the_operator_starts_the_server_and_a_signal_ends_it_under_an_open_dialog(server, xdotool):
    def find_window(title):
        return wait_until(lambda: xdotool("search", "--onlyvisible", "--name", title), title)

    server.configure()
    server.process = subprocess.Popen([server.program], env=server.environment)
    window = find_window(" - V ")
    assert not is_listening(server.http_port)
    xdotool("mousemove", "--window", window, 60, 22, "click", 1)
    server.wait_until_serving()

    # Clicks wait while the server starts, so this one comes after that.
    xdotool("mousemove", "--window", window, 180, 22, "click", 1)
    find_window("^Configuration")
    (server.data_dir / "config.tvx").unlink()
    server.stop()
    assert (server.data_dir / "config.tvx").exists()
