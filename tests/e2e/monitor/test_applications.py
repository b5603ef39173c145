"""Managed applications: their commands, their link, their figures and their register."""

import os
import signal
import struct
import subprocess

import pytest
from harness import PATIENCE, wait_until
from monitor_fixture import STRANGER, USER, is_alive, needs_root
from monitor_pipes import connect, link_name, receive, send_command, send_order, text

TITLE = "'Caméra \"A\" <&> 5.5.3.255'"


def start_application(monitor, folder="my viewer", **environment):
    program = monitor.install_peer("managed_application.py", folder)
    process = monitor.spawn([program], {"PEER_REPORTS": monitor.make_folder("reports"), **environment})
    wait_for_polls(monitor, process.pid, 8)
    return process


def wait_for_polls(monitor, pid, count=0):
    report = monitor.folder / "reports" / str(pid)
    wait_until(lambda: report.exists() and len(report.read_text().split()) >= count, f"{count} polls")
    return report.read_text().split()


def statuses(monitor):
    return [application["status"] for application in monitor.get_json("/applications.json")["application"]]


@pytest.mark.parametrize(
    "version, memory, disks, stores",
    [("5.1.6", "", "", ""), ("5.1.7", 2, 2, 2), ("5.2.2", 2, 2, 3), ("5.3.3", 2, 3, 4), ("5.3.7", 2, 3, 4), ("5.3.8", 2, 3, 5)],
)
def test_figures_of_every_layout_reach_the_document(idle_monitor, version, memory, disks, stores):
    idle_monitor.environment["TZ"] = "Europe/Paris"
    monitor = idle_monitor.start()
    process = start_application(monitor, PEER_VERSION=version)
    expected = {"ping", "cpu", f"memory{memory}", "bandwidth", f"streams{memory}", f"disks{disks}", f"stores{stores}"}
    wait_until(lambda: set(wait_for_polls(monitor, process.pid)[:-1]) == expected, "every kind of poll")
    shown = monitor.get_json(f"/application.json?processid={process.pid}")["application"]

    flow = lambda first, present=memory: {"input": first, "output": first + 1} if present else {"input": 0, "output": 0}
    assert (shown["name"], shown["version"], shown["status"]) == ('Caméra "A" <&>', version + ".255", "run")
    assert shown["time-ping"] and shown["time-start"] and shown["cpu"]["value"] == 17
    assert [shown["memory"][kind]["value"] for kind in ("physical", "pagefile", "virtual")] == [12.5, 25, 50]
    assert [shown["memory"][key] for key in ("objects", "allocated", "peak", "maximum")] == [51 if memory else 0, 52, 53, 54]
    assert shown["bandwidth"] == {"devices": flow(11, True), "servers": flow(13, True), "disks": flow(15, True)}

    camera = {"parent": "7-8", "device": "Model X", "host": "10.0.0.5", "bandwidth": flow(21), "status": "connected"}
    assert shown["stream"] == [
        {**camera, "guid": "9-1", "type": "video", "name": "Entrée"},
        {**camera, "guid": "9-2", "type": "audio-in", "name": "Mic", "bandwidth2": flow(23), "status2": "connecting"},
    ]
    store = {"guid": "9-1", "path": "/no-such-folder/store", "usage": 45, "bandwidth": flow(47), "datalost": False}
    store |= {"writeerror": True, "date-begin": "01/03/2024 13:00:00", "date-end": "-", "workload": 46 if stores in (4, 5) else 0}
    store |= ({"link": "43-44"} if stores in (3, 4, 5) else {}) | ({"parent": "41-42"} if stores == 5 else {})
    disk = {"path": "/", "size": 2**40, "usage": 32, "tovu-usage": 33, "bandwidth": flow(36), "workload": 35 if disks == 3 else 0}
    assert shown["disk"] == [{**disk, "datalost": True, "writeerror": False, "stream": [store]}]


def test_dropped_camera_is_disconnected_then_unreachable(idle_monitor):
    idle_monitor.config["parameters"]["time-device-unreachable"] = 1
    monitor = idle_monitor.start()
    process = start_application(monitor)
    wait_until(lambda: "streams2" in wait_for_polls(monitor, process.pid), "the streams")
    process.send_signal(signal.SIGUSR1)
    monitor.wait_for_journal("device unreachable")
    device = "device '10.0.0.5\x1fModel X\x1fEntr\ufffde\x1f'"
    assert [line for line in monitor.journal(process.pid) if " device '" in line] == [
        f"application device disconnected {TITLE} {device}",
        f"application device unreachable {TITLE} {device}",
    ]
    assert f"application stream disconnected {TITLE} stream 'Mic (1) : 10.0.0.5'" in monitor.journal(process.pid)


@pytest.mark.parametrize("fault, order", [(signal.SIGSTOP, ""), (signal.SIGKILL, 3), (signal.SIGUSR2, "")])
def test_failing_application_is_restarted(monitor, fault, order):
    process = start_application(monitor, PEER_ORDER=order)
    process.send_signal(fault)
    second = monitor.wait_for_restart(process.pid)
    assert process.wait(PATIENCE) == -signal.SIGKILL
    assert monitor.wait_for_journal("application crash", process.pid) == f"application crash {TITLE} code -1"
    monitor.wait_for_journal(f"application start {TITLE} by {'system' if order else 'monitor'}", second)
    wait_for_polls(monitor, second, 8)
    assert statuses(monitor) == ["run"] and os.stat(f"/proc/{second}").st_uid == USER
    monitor.stop()
    assert is_alive(second)


@pytest.mark.parametrize("start, stop, actor", [(2, 5, ""), (3, 6, " by system"), (7, 8, " by cloud"), (4, 5, " by monitor")])
def test_orders_start_reconnect_and_stop_a_link(monitor, start, stop, actor):
    process = start_application(monitor, PEER_ORDER=start)
    assert f"application start {TITLE}{actor}" in monitor.journal(process.pid)
    send_order(9, process.pid, monitor.run_dir)
    wait_for_polls(monitor, process.pid, len(wait_for_polls(monitor, process.pid)) + 3)
    send_order(stop, process.pid, monitor.run_dir)
    assert monitor.journal(process.pid)[-1] == f"application stop {TITLE}{actor if start != 4 else ''}"
    events = [line.split()[0] for line in monitor.journal(0) if line.endswith("my viewer/'")]
    assert events == ["install", "load", "start", "reconnect", "stop", "unload", "uninstall"]
    assert statuses(monitor) == []


def test_stop_with_a_poll_unanswered_is_no_crash(monitor):
    path = "/nowhere/viewer"
    monitor.run_client(f"""
send_command("load", "{path}")
pipe = connect(link_name("{path}"))
send_command("start", "{path}")
assert receive(pipe, 8) == text("ping")
send_command("stop (manual)", "{path}")
assert receive(pipe, 1) == b""
""")
    assert statuses(monitor) == ["ready"]


def test_register_outlives_a_crash_of_the_monitor(monitor):
    start_application(monitor)
    send_command("install", "/opt/other/viewer", monitor.run_dir, pid=0)
    register = monitor.data_dir / "applications.xml"
    assert subprocess.run(["xmllint", "--noout", register]).returncode == 0
    written = register.read_bytes()
    assert b"\t\t<id>4294967294</id>\r\n" in written

    monitor.crash()
    monitor.start()
    assert [line for line in monitor.journal() if "reboot" in line] == [f"system reboot application {TITLE}"]
    assert statuses(monitor) == ["idle", "idle"]
    send_command("install", "/opt/other/viewer", monitor.run_dir, pid=0)
    assert register.read_bytes() == written.replace(b'"run"', b'"idle"')
    send_command("uninstall", "/opt/other/viewer", monitor.run_dir, pid=0)
    assert statuses(monitor) == ["idle"]


def test_lying_commands_get_nothing_killed_or_started(monitor):
    victim = monitor.spawn(["sleep", "600"], user=0)
    marker = monitor.make_folder("trap") / "program"
    marker.write_text(f"#!/bin/sh\ntouch {marker}.ran\n")
    marker.chmod(0o755)
    monitor.run_client(f"""
for lie in (dict(pid={victim.pid}), dict(pid={victim.pid}, session=0), dict(session=os.getuid() + 1)):
    send_command("load", "/lie/x", **lie)
for length in (-1, 2**31 - 1):
    leave_message("tovumonitor", struct.pack("<i", length))
    leave_message("tovumonitor", text("load") + struct.pack("<i", length))
send_order(2, 77)
pipe = connect("manager-77")
pipe.sendall(text(struct.pack("<iii", 0, 1, 1) + text("x") + bytes(4) + text("/lie/x") + text("") + struct.pack("<II", {victim.pid}, 0)))
assert receive(pipe, 1) == b""
for word in ("load", "start"):
    send_command(word, "{marker}", pid=0, session=0)
""")
    monitor.wait_for_journal(f"unload application '{marker.parent}/'")
    assert victim.poll() is None and not marker.with_suffix(".ran").exists()
    assert not [line for line in monitor.journal() if "/lie/" in line or "process" in line]


def test_link_talks_only_to_the_process_of_its_descriptor(monitor):
    path = "/nowhere/viewer"
    monitor.run_client(f'send_command("load", "{path}")')
    assert receive(connect(link_name(path), monitor.run_dir), 1) == b""

    send_command("reconnect", path, monitor.run_dir, pid=0)
    pipe = connect(link_name(path), monitor.run_dir)
    assert receive(pipe, 8) == text("ping")
    pipe.sendall(struct.pack("<i", (16 << 20) + 1))
    assert receive(pipe, 1) == b""


@needs_root
@pytest.mark.parametrize("order", ["", 2])
def test_another_user_cannot_disturb_an_application(monitor, order):
    process = start_application(monitor, PEER_ORDER=order)
    monitor.run_client(f"""
for order in (5, 9, 2):
    send_order(order, {process.pid})
for word in ("install", "load", "reconnect", "start", "stop", "unload", "uninstall"):
    send_command(word, "{process.args[0]}", name="Impostor")
""", STRANGER)
    assert [(shown["processid"], shown["status"]) for shown in monitor.get_json("/applications.json")["application"]] == [
        (process.pid, "run")
    ]
    wait_for_polls(monitor, process.pid, len(wait_for_polls(monitor, process.pid)) + 3)
