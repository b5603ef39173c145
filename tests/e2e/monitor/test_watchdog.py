"""The heartbeat, against a program that speaks it as the server does, and against clients that lie."""

import json
import os
import signal
import struct
from pathlib import Path

import pytest
from harness import PATIENCE, wait_until
from monitor_fixture import IS_ROOT, STRANGER, USER, is_alive, needs_root
from monitor_pipes import connect, receive


def start_watched(monitor, answer="OK", **options):
    program = monitor.install_peer("watched_program.py", "my prögrams")
    environment = {"PEER_REPORTS": monitor.make_folder("reports"), "PEER_ANSWER": answer, "DISPLAY": ":7"}
    process = monitor.spawn([program], environment, **options)
    monitor.wait_for_journal(f"start application '{program} start'", process.pid)
    return process


def report_of(monitor, pid):
    path = monitor.folder / "reports" / f"{pid}.json"
    wait_until(path.exists, f"process {pid} to register")
    return json.loads(path.read_text())


def outlast_a_heartbeat(monitor):
    """Waits until a healthy program has answered twice, by when any silent one that came before it has been restarted."""
    witness = start_watched(monitor, answer="O|K")
    wait_until(lambda: report_of(monitor, witness.pid)["answers"] >= 2, "two heartbeats")
    assert witness.poll() is None


def test_frozen_then_killed_program_comes_back_as_it_was(idle_monitor):
    monitor = idle_monitor.start(**({"extra_groups": [4, 6]} if IS_ROOT else {}))
    first = start_watched(monitor, groups=[44, 100], cwd=monitor.make_folder("work"), umask=0o027)
    identity = report_of(monitor, first.pid)["identity"]
    assert identity[0] == [USER] * 3

    first.send_signal(signal.SIGSTOP)
    second = monitor.wait_for_restart(first.pid)
    assert first.wait(PATIENCE) == -signal.SIGKILL
    assert monitor.journal(first.pid)[2:4] == ["terminate process successfull", "wait process terminated"]

    monitor.wait_for_journal("start application", second)
    wait_until(lambda: report_of(monitor, second)["answers"], "an answer")  # else its start would count as failed
    os.kill(second, signal.SIGKILL)
    third = monitor.wait_for_restart(second)
    assert monitor.journal(second)[2] == "wait process already terminated"
    monitor.wait_for_journal("start application", third)  # its registration, which the stop would otherwise see come after it

    for pid in (second, third):
        report = report_of(monitor, pid)
        assert (report["arguments"], report["identity"], report["descriptors"]) == (["start"], identity, ["/dev/null"] * 3)
    monitor.stop()
    assert is_alive(third)
    assert monitor.journal()[-1] == "tovumonitor service stop"
    assert not list(monitor.run_dir.iterdir())


@pytest.mark.parametrize("answer", ["NI", "O"])
def test_wrong_answer_is_a_failure(monitor, answer):
    monitor.wait_for_restart(start_watched(monitor, answer).pid)


def test_clean_stop_restarts_nothing(monitor):
    program = start_watched(monitor)
    program.terminate()
    assert program.wait(PATIENCE) == 0
    monitor.wait_for_journal("stop application", program.pid)
    outlast_a_heartbeat(monitor)
    assert monitor.restarted() == []


def watched_entry(monitor, document="/applications.json"):
    shown = monitor.get_json(document)
    entries = shown["monitor"]["watched"] if "monitor" in shown else shown["watched"]
    assert len(entries) == 1
    return entries[0]


def comes_back(monitor, old_pid):
    """The process that the monitor has started in its place, once it has registered and answered."""
    def running():
        entry = watched_entry(monitor)
        return entry if entry["status"] == "run" and entry["processid"] != old_pid else None

    entry = wait_until(running, "a start")
    assert report_of(monitor, entry["processid"])
    return entry


@pytest.mark.parametrize("failure", ["deleted", "refusing"])
def test_a_failed_start_is_tried_again_until_the_program_runs(monitor, failure):
    program = start_watched(monitor)
    assert watched_entry(monitor, "/main.json")["status"] == "run"
    path = program.args[0]
    kept = Path(path).read_bytes()
    if failure == "deleted":
        os.remove(path)
    else:
        (monitor.folder / "reports" / "refuse").touch()
    program.kill()

    if failure == "deleted":
        assert monitor.wait_for_journal("-> impossible to create process", program.pid).endswith(" start' : error 2")
    episode = monitor.wait_for_journal("then less and less often")
    why = "could not be started : error 2 : started again in 10 s" if failure == "deleted" else (
        "ended before it registered, and no process registered in its place within 10 s : started again now")
    assert episode.startswith(f"-> '{path} start' {why}, ")
    # One that could not be started waits for its next start; one that ended is started again, and may register. The line is
    # written as that start begins, which the list shows once it is made.
    expected = ("wait" if failure == "deleted" else "start", 1, f"{path} start")
    wait_until(lambda: ((entry := watched_entry(monitor))["status"], entry["failures"], entry["path"]) == expected, "the next start")

    if failure == "deleted":
        Path(path).write_bytes(kept)
        Path(path).chmod(0o755)
    else:
        (monitor.folder / "reports" / "refuse").unlink()
    entry = comes_back(monitor, program.pid)
    # A refusing start that had looked before the file went refuses once more; each is a failed start of its own.
    failed = 1 if failure == "deleted" else len(list((monitor.folder / "reports").glob("refused-*")))
    assert failed >= 1 and entry["restarts"] == failed + 1
    starts = "failed start" if failed == 1 else "failed starts"
    monitor.wait_for_journal(f"'{path} start' runs again after {failed} {starts}", entry["processid"])
    assert sum("less and less often" in line for line in monitor.journal()) == 1
    assert sum("impossible to create process" in line for line in monitor.journal()) == (failure == "deleted")


def test_a_program_that_dies_soon_after_its_start_is_started_again_later(monitor):
    program = start_watched(monitor)
    (monitor.folder / "reports" / "die").touch()
    program.kill()
    episode = monitor.wait_for_journal("started again in 10 s")
    assert episode.startswith(f"-> '{program.args[0]} start' ended before it answered : started again in 10 s, ")
    assert watched_entry(monitor)["status"] == "wait"


def test_a_program_that_forks_and_exits_runs_once(monitor):
    """Its child registers in place of the process that the monitor started, which is that start succeeding."""
    program = start_watched(monitor)
    path = program.args[0]
    (monitor.folder / "reports" / "fork").touch()
    program.kill()
    started = int(monitor.wait_for_journal("create process successfull with id", program.pid).split("'")[1])
    handed = monitor.wait_for_journal(f"'{path} start' registered as process ", started)
    child = int(handed.split("registered as process ")[1].split()[0])
    assert child != started and not is_alive(started)
    entry = comes_back(monitor, program.pid)
    assert (entry["processid"], entry["status"], entry["restarts"], entry["failures"]) == (child, "run", 1, 0)
    wait_until(lambda: report_of(monitor, child)["answers"] >= 1, "an answer")
    assert monitor.restarted() == [started]
    assert not any("less and less often" in line for line in monitor.journal())


def test_lying_clients_get_nothing_killed_or_started(monitor):
    victim = monitor.spawn(["sleep", "600"], user=0)
    monitor.run_client(f"""
lies = [dict(pid={victim.pid}), dict(pid={victim.pid}, session=0), dict(pid=0), dict(pid=0xFFFFFFFF), dict(session=os.getuid() + 1)]
for number, lie in enumerate(lies):
    assert receive(open_heartbeat(number, "/bin/true", **lie), 4) == b""
for number, length in enumerate([-1, 2**31 - 1, 65537], 100):
    send_order(REGISTER, number)
    pipe = connect(f"tovumonitor-v2.{{number}}")
    pipe.sendall(struct.pack("<IIi", os.getpid(), os.getuid(), length))
    assert receive(pipe, 4) == b""
send_order(REGISTER, 200)
""")
    # Only the process that registered may use the heartbeat's pipe.
    with connect("tovumonitor-v2.200", monitor.run_dir) as pipe:
        assert receive(pipe, 4) == b""

    silent = [connect("tovumonitor-v2", monitor.run_dir) for _ in range(3)]
    silent[0].sendall(struct.pack("<i", 0))
    connect("tovumonitor-v2", monitor.run_dir).close()
    outlast_a_heartbeat(monitor)
    assert [receive(pipe, 1) for pipe in silent] == [b""] * 3
    assert victim.poll() is None
    assert not [line for line in monitor.journal() if "/bin/true" in line or "process" in line]


@needs_root
def test_only_its_user_or_root_can_unregister_a_program(monitor):
    program = start_watched(monitor)
    stopped = lambda: any("stop application" in line for line in monitor.journal(program.pid))
    monitor.run_client(f"send_order(UNREGISTER, {program.pid}); send_order(REGISTER, {program.pid})", STRANGER)
    assert not stopped()
    wait_until(lambda: report_of(monitor, program.pid)["answers"], "a heartbeat")
    monitor.run_client(f"send_order(UNREGISTER, {program.pid})", 0)
    assert stopped()


@needs_root
def test_unprivileged_monitor_serves_its_own_user_only(idle_monitor):
    monitor = idle_monitor
    for folder in ("run", "data"):
        monitor.make_folder(folder)
    os.chmod(monitor.environment["NOTIFY_SOCKET"], 0o666)
    monitor.start(user=USER, group=USER, extra_groups=[])
    monitor.run_client("""
try:
    send_order(REGISTER, 1)
except ConnectionError:
    pass
""", STRANGER)
    assert not (monitor.run_dir / "tovumonitor-v2.1").exists()
    monitor.wait_for_restart(start_watched(monitor, "NI").pid)
