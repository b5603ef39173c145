"""What one local user other than root can make the monitor, which runs as root, hold: a few watchdogs and links, short lines,
and no more than its share of the pipes' places."""

import os

import pytest
from harness import PATIENCE, wait_until
from monitor_fixture import STRANGER, USER, needs_root


def descriptors(monitor):
    return len(os.listdir(f"/proc/{monitor.process.pid}/fd"))


def test_a_user_gets_so_many_watchdogs_and_links_and_installed_links_hold_no_descriptor(monitor):
    monitor.run_client("for number in range(40): send_order(REGISTER, 1000 + number)")
    assert len([pipe for pipe in monitor.run_dir.glob("tovumonitor-v2.1*") if pipe.suffix != ".lock"]) == 16
    refused = f"-> registrations of user {USER} refused from now on : 16 already, the most for one user"
    assert monitor.journal().count(refused) == 1

    before = descriptors(monitor)
    monitor.run_client('for number in range(40): send_command("install", f"/opt/app{number}/viewer", pid=0)')
    assert descriptors(monitor) - before <= 1  # at most one file that happens to be open
    register = (monitor.data_dir / "applications.xml").read_text()
    assert register.count("<application ") == 16
    refused = f"-> applications of user {USER} refused from now on : 16 already, the most for one user"
    assert monitor.journal().count(refused) == 1
    assert len(monitor.get_json("/applications.json")["application"]) == 16


def test_a_long_command_line_is_cut_in_the_journal(monitor):
    monitor.run_client('assert receive(open_heartbeat(7, "/bin/" + "x" * 60000), 4) == b"PING"')
    line = monitor.wait_for_journal("start application")
    assert line.endswith("...' (cut, 60005 bytes)") and len(line) < 600
    monitor.wait_for_journal("impossible to create process")
    assert all(len(line) < 1024 for line in monitor.journal())
    assert sum(day.stat().st_size for day in monitor.data_dir.glob("*.html")) < 8192


# Holds its newest 300 connections to the order pipe, which send nothing, opening the next at once or after `pace` seconds.
FLOOD = """
import collections, os, socket, time
held = collections.deque()
while True:
    pipe = socket.socket(socket.AF_UNIX)
    pipe.setblocking(False)
    try:
        pipe.connect(os.path.join(os.environ["TOVU_RUN_DIR"], "tovumonitor-v2"))
    except OSError:  # the listener's queue is full
        pipe.close()
        time.sleep(0.001)
        continue
    held.append(pipe)
    if len(held) > 300:
        held.popleft().close()
    time.sleep({pace})
"""

# Ten registrations, each order sent in two halves a second apart; the exit status is the number that the monitor did not take.
SLOW_ORDERS = """
import struct, sys, time
missed = 0
for number in range(4000, 4010):
    with connect("tovumonitor-v2") as pipe:
        order = struct.pack("<iI", REGISTER, number)
        pipe.sendall(order[:4])
        time.sleep(1)
        try:
            pipe.sendall(order[4:])
        except OSError:
            pass
        receive(pipe, 1)
    missed += not os.path.exists(os.path.join(os.environ["TOVU_RUN_DIR"], f"tovumonitor-v2.{number}"))
sys.exit(missed)
"""


@needs_root
@pytest.mark.parametrize("pace", [0, 0.002], ids=["at-once", "every-2-ms"])
def test_a_flood_of_another_user_on_a_pipe_cuts_no_order_that_takes_its_time(monitor, pace):
    folder = monitor.install_peer("monitor_pipes.py", "client").parent
    before = descriptors(monitor)
    flood = monitor.spawn(["/usr/bin/python3", "-B", "-c", FLOOD.format(pace=pace)], user=STRANGER, cwd=folder)
    try:
        wait_until(lambda: descriptors(monitor) - before >= 30, "the flood's connections")
        client = monitor.spawn(["/usr/bin/python3", "-B", "-c", "from monitor_pipes import *\n" + SLOW_ORDERS], cwd=folder)
        assert client.wait(PATIENCE) == 0, "orders that the monitor did not take"
    finally:
        flood.kill()
        flood.wait()
