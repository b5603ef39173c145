"""What one local user other than root can make the monitor, which runs as root, hold: a few watchdogs and links, short lines."""

import os

from monitor_fixture import USER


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
