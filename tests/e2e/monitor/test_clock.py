"""The clock check, against time servers on loopback and a helper that only records; then the real helper, with recording tools."""

import shutil
import socket
import struct
import subprocess
import time

import pytest
from harness import PATIENCE, SOURCE_DIR, free_port, wait_until
from monitor_pipes import send_command


def write_recorder(path, calls, ending=""):
    path.write_text(f'#!/bin/sh\necho "${{0##*/}} $*" >> {calls}\n{ending}\n')
    path.chmod(0o755)


def start_with_time_server(monitor, port, helper_ending="", **settings):
    """With one application in the register, for whom alerts can be raised."""
    monitor.start()
    send_command("install", "/opt/viewer/viewer", monitor.run_dir, pid=0)
    monitor.stop()
    write_recorder(monitor.program_dir / "tovumonitor-clock", monitor.folder / "calls", helper_ending)
    monitor.config["ntp"] = {"enabled": 1, "address": "127.0.0.1", "port": port, "period": 1, **settings}
    monitor.start()


def offsets(monitor):
    return [int(line.split()[-1][:-2]) for line in monitor.journal() if line.startswith("system clock out of sync : ")]


def answer(request, ahead, flags=0x24, originate=None):
    stamp = struct.pack(">Q", int((time.time() + 2208988800 + ahead) * 2**32) % 2**64)
    return bytes([flags, 2]) + bytes(22) + (originate or request[40:48]) + stamp + stamp


@pytest.fixture
def time_server():
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as server:
        server.bind(("127.0.0.1", 0))
        server.settimeout(PATIENCE)
        yield server


def test_only_a_fresh_and_genuine_answer_raises_the_alert(idle_monitor, time_server):
    monitor = idle_monitor
    start_with_time_server(monitor, time_server.getsockname()[1], period=3600)
    request, client = time_server.recvfrom(100)
    assert (len(request), request[:4], request[12:16]) == (48, bytes([0x23, 1, 11, 0xFA]), b"LOCL")
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as forger:
        forger.bind(("127.0.0.2", time_server.getsockname()[1]))
        forger.sendto(answer(request, 1000), client)
    for packet in (answer(request, 2000, originate=b"12345678"), answer(request, 3000, 0x23), answer(request, 4000)[:47]):
        time_server.sendto(packet, client)
    time_server.sendto(answer(request, 90), client)

    monitor.wait_for_journal("system time synchronization succeeded")
    assert offsets(monitor) == [pytest.approx(90_000, abs=5000)]
    assert (monitor.folder / "calls").read_text() == "tovumonitor-clock configure 127.0.0.1\ntovumonitor-clock resync\n"


def test_old_answer_is_not_used_again_and_a_failing_helper_is_journalled(idle_monitor, time_server):
    monitor = idle_monitor
    start_with_time_server(monitor, time_server.getsockname()[1], "exit 1")
    request, client = time_server.recvfrom(100)
    time_server.sendto(answer(request, -90), client)
    wait_until(lambda: monitor.journal().count("system time synchronization failed") >= 2, "two periods")
    assert offsets(monitor) == [pytest.approx(-90_000, abs=5000)]
    assert (monitor.folder / "calls").read_text().count("configure") == 1


@pytest.mark.skipif(not shutil.which("chronyd"), reason="needs chronyd, which scripts/setup leaves out: it would run the clock")
def test_real_time_server(idle_monitor):
    port = free_port()
    settings = [f"port {port}", "bindaddress 127.0.0.1", "allow 127.0.0.1", "local", "cmdport 0", "bindcmdaddress /"]
    settings.append(f"pidfile {idle_monitor.make_folder('chrony')}/pid")
    idle_monitor.spawn([shutil.which("chronyd"), "-x", "-d", "-U", "-u", "nobody", *settings])  # -x: never touches the clock
    start_with_time_server(idle_monitor, port, offset=0)
    assert abs(wait_until(lambda: offsets(idle_monitor), "a measurement")[0]) < 3000


@pytest.mark.parametrize(
    "tool, address, calls, setting",
    [
        ("chronyc", "ntp.example", ["reload sources", "makestep"], "server ntp.example iburst\n"),
        ("systemctl", "10.0.0.1", ["cat systemd-timesyncd.service", "restart systemd-timesyncd.service"] * 2, "[Time]\nNTP=10.0.0.1\n"),
        ("chronyc", "x\nallow all", ["makestep"], None),
        ("neither", "ntp.example", [], None),
    ],
)
def test_helper(tmp_path, tool, address, calls, setting):
    tools = tmp_path / "tools"
    tools.mkdir()
    for name in ("mkdir", "mv"):
        (tools / name).symlink_to(shutil.which(name))
    write_recorder(tools / tool, tmp_path / "calls")
    (tmp_path / "calls").touch()
    variables = {"PATH": str(tools), "TOVU_ETC_DIR": str(tmp_path / "etc")}
    run = lambda *arguments: subprocess.run([SOURCE_DIR / "packaging/monitor/tovumonitor-clock", *arguments], env=variables)

    assert (run("configure", address).returncode == 0, run("resync").returncode == 0) == (bool(setting), bool(calls))
    assert (tmp_path / "calls").read_text().splitlines() == [f"{tool} {call}" for call in calls]
    assert [file.read_text() for file in tmp_path.glob("etc/*/*.d/tovumonitor.*")] == ([setting] if setting else [])
