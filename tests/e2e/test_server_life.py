"""How `tovuserver` starts, refuses to, stops, crashes and comes back."""

import os
import re
import shutil
import signal
import socket
import subprocess
import time
from pathlib import Path

import pytest
from config_tree import Leaf, decode, encode
from harness import BIN_DIR, PATIENCE, SOURCE_DIR, free_port, popen, wait_until
from monitor_fixture import STRANGER, USER, needs_root
from server_fixture import Server


def test_a_stop_saves_everything_and_the_next_start_goes_on_recording(server, cameras):
    server.configure(cameras.rtsp(), continuous=True)
    guid = server.start().guids()[0]
    server.wait_for_recording(guid, 10)
    saved = (server.data_dir / "config.tvx").stat()
    assert (server.storage / ".lock").exists()
    server.stop()

    assert (server.data_dir / "config.tvx").stat().st_mtime_ns > saved.st_mtime_ns
    assert not (server.storage / ".lock").exists()
    audit = server.audit_lines()
    assert [line.split()[-1] for line in audit if line.startswith("System")] == ["started", "stopped"]
    assert "Stream 'cam0 - 0' connected" in audit

    before = server.recorded(guid)
    assert server.start().guids() == [guid]
    assert server.wait_for_recording(guid, len(before) + 10)[: len(before)] == before


def test_every_stop_ends_while_its_cameras_refuse_connections(server):
    """Stops asked as soon as the server holds its ports, before its first stage. The start then goes through without the
    pauses between its two hundred pipelines, and the stop lands while each camera's thread starts, tries and goes to sleep. On
    average a stop takes less time than those pauses alone."""
    cameras = 200
    server.configure(*[f"rtsp://127.0.0.1:{free_port()}/live" for _ in range(cameras)])
    stops = []
    for _ in range(20):
        server.launch().wait_until_holding_ports()
        process, server.process = server.process, None
        asked = time.monotonic()
        process.terminate()
        try:
            assert process.wait(30) == 0
        finally:
            process.kill()
            process.wait()
        stops.append(time.monotonic() - asked)
    assert "forced" not in server.log()
    # A stop that waited out the pauses would take them whole, and the work besides; a sanitizer or a busy machine slows only the
    # work.
    assert sum(stops) / len(stops) < cameras * 0.05, [round(stop, 2) for stop in stops]


def test_a_second_instance_leaves_the_first_alone(server, cameras):
    server.configure(cameras.mjpeg())
    guid = server.start().guids()[0]
    config = (server.data_dir / "config.tvx").read_bytes()
    assert server.run("start", f"path={server.folder / 'elsewhere'}").returncode == 0
    assert (server.data_dir / "config.tvx").read_bytes() == config
    assert not (server.folder / "elsewhere").exists()
    assert server.wait_for_picture(guid)


@pytest.mark.parametrize("port, code, word", [("http_port", 4, "HTTP"), ("native_port", 5, "vision"), ("rtsp_port", 7, "RTSP")])
def test_a_busy_port_is_named(server, port, code, word):
    """With the port, and who holds it: here the test itself. The start ends before it touches its camera."""
    with socket.create_server(("127.0.0.1", 0)) as camera:
        camera.setblocking(False)
        server.configure(f"rtsp://127.0.0.1:{camera.getsockname()[1]}/live")
        result = server.try_start_with_port_taken(getattr(server, port))
        with pytest.raises(BlockingIOError):
            camera.accept()
    assert result.returncode == code
    assert word.lower() in result.stderr.lower() and "CAP_NET_BIND_SERVICE" not in result.stderr
    assert f"TCP port {getattr(server, port)}: held by " in result.stderr and f"(pid {os.getpid()})" in result.stderr


def test_two_listeners_on_one_port_start_and_the_later_one_moves(server):
    """A configuration of an older version, or one that is imported, may give the mobile and the vision V3 servers one port: the
    vision V3 server moves to the next free port, which the log says once, and both serve."""
    server.configure(mobile=True, vision=True)
    config = server.data_dir / "config.tvx"

    def same_port(branch):
        values = dict(branch)
        return [(name, Leaf(value.type, values["QVTP_PORT_MOBILE"].payload) if name == "VISIONV3_PORT" else
                 value if isinstance(value, Leaf) else same_port(value)) for name, value in branch]

    config.write_bytes(encode(same_port(decode(config.read_bytes()))))
    server.vision_port = server.mobile_port
    server.start()
    said = r"the vision V3 server and the mobile server have the port (\d+) : the vision V3 server listens on (\d+)"
    # The log is written behind; the vision V3 server's start comes after every refresh that could say it again.
    log = wait_until(lambda: (log := server.log()) and (move := re.search(said, log)) and f"protocol start on port {move[2]}" in log
                     and log, "the vision V3 server's start")
    moved = re.findall(said, log)
    assert len(moved) == 1 and int(moved[0][0]) == server.mobile_port, moved
    assert {server.mobile_port, int(moved[0][1])} <= server.listening_ports()


def test_other_reasons_not_to_start(server):
    server.configure()
    assert server.run().returncode == 9  # no display, and no "start"
    result = server.run("start", "path=/dev/null/storage")
    assert result.returncode == 1 and result.stderr
    assert "storage folder '/dev/null/storage' is not set or is no folder" in server.log()


def test_help_lists_the_options_and_does_nothing_else(server):
    result = server.run("--help")
    assert result.returncode == 0 and not result.stderr
    assert all(option in result.stdout for option in ("start", "path=DIR", "monitor=0", "winstartup=", "-update", "-uninstall"))
    data_home = Path(server.environment["TOVU_DATA_HOME"])
    assert not data_home.exists() or not list(data_home.rglob("*"))


def run_on_defaults(server, command=None, **options):
    """They listen on port 80, hence a network of its own. The command ends by becoming the server, which records to
    server.storage."""
    if subprocess.run(["unshare", "-rn", "true"]).returncode != 0:
        pytest.skip("network namespaces are not allowed here")
    starts = lambda: sum(line.startswith("System") and line.endswith("started") for line in server.audit_lines())  # noqa: E731
    before = starts()
    command = command or [server.program, "start", f"path={server.storage}"]
    server.process = popen(["unshare", "-rn", *command], env=server.environment, **options)
    wait_until(lambda: starts() > before or server.process.poll() is not None, "one more start")
    server.stop()
    assert starts() > before


def clone_for_run(server):
    """A folder laid out as a clone for `./run`, the real script, whose build folder holds the fixture's programs. They are
    built and the machine has what they need, so its setup and build steps have nothing to do there."""
    clone = server.folder / "clone"
    (clone / "scripts").mkdir(parents=True)
    (clone / "run").symlink_to(SOURCE_DIR / "run")
    for step in ("setup", "build"):
        (clone / "scripts" / step).write_text("#!/bin/sh\n")
        (clone / "scripts" / step).chmod(0o755)
    (clone / "build" / "release").mkdir(parents=True)
    (clone / "build" / "release" / "bin").symlink_to(server.program_dir)
    return clone / "run"


@pytest.mark.parametrize("given, registered", [((), False), (("winstartup=1",), True)])
def test_the_first_run_of_run_starts_with_the_desktop_session_only_when_told(server, given, registered):
    run = clone_for_run(server)
    home = server.folder / "home"
    server.environment |= {"HOME": str(home), "XDG_CONFIG_HOME": str(home / ".config")}
    server.storage = Path(server.environment["TOVU_DATA_HOME"], "tovu-recordings")
    autostart = home / ".config" / "autostart"
    entries = lambda: [entry.read_text() for entry in autostart.glob("*.desktop")]  # noqa: E731
    # The second run finds the configuration that the first saved, and keeps its choice.
    for rank, output in enumerate([server.folder / "first-run.txt", server.folder / "second-run.txt"]):
        with output.open("w") as file:
            run_on_defaults(server, [run, *given] if rank == 0 else [run], stdout=file)
        assert ("First run: recordings go to" in output.read_text()) == (rank == 0)
        assert len(entries()) == registered
        if registered:
            assert f'Exec="{server.program}" start\n' in entries()[0]


@pytest.mark.parametrize("has_previous", [True, False])
def test_a_damaged_configuration_costs_no_recording(server, cameras, has_previous):
    server.configure(cameras.mjpeg(), continuous=True)
    guid = server.start().guids()[0]
    server.wait_for_recording(guid, 3)
    server.stop()
    recording = server.recorded(guid)

    # The recordings of a stream that the recovered configuration lacks, as when config.tvx.old is older than a camera.
    lacking = "12345-67890"
    shutil.copytree(server.storage / "video" / guid, server.storage / "video" / lacking)

    config = server.data_dir / "config.tvx"
    damaged = config.read_bytes()[:100]
    config.write_bytes(damaged)
    if not has_previous:
        (server.data_dir / "config.tvx.old").unlink()
    for _ in range(2):  # the start that recovers, and the plain start after the stop that saved what it recovered
        for log in server.data_dir.glob("debug*.htm"):
            log.unlink()
        if has_previous:
            assert server.start().guids() == [guid]
            server.stop()
        else:
            run_on_defaults(server)
        assert damaged in [file.read_bytes() for file in server.data_dir.glob("config.tvx.*")]
        assert server.recorded(guid)[: len(recording)] == recording
        assert server.recorded(lacking) == recording
        assert f"keep recordings at '{server.storage / 'video' / lacking}'" in server.log()


def test_a_start_that_a_damaged_configuration_leaves_without_storage_says_what_to_do(server):
    """With no previous file, the defaults apply, which have no storage folder: each start says on standard error and in the
    journal where the damaged file is kept and what to do, and exits with code 1."""
    if subprocess.run(["unshare", "-rn", "true"]).returncode != 0:
        pytest.skip("network namespaces are not allowed here")
    server.configure()
    server.start()
    server.stop()
    config = server.data_dir / "config.tvx"
    damaged = config.read_bytes()[:100]
    config.write_bytes(damaged)
    (server.data_dir / "config.tvx.old").unlink()
    for _ in range(2):  # the start that finds the damage, and the one after the defaults were saved
        result = subprocess.run(
            ["unshare", "-rn", server.program, "start"], env=server.environment, capture_output=True, timeout=PATIENCE
        )
        said = result.stderr.decode("cp1252")
        assert result.returncode == 1, said
        kept = re.search(r"'([^']*config\.tvx\.rejected-[^']*)'", said)
        assert kept and Path(kept[1]).read_bytes() == damaged and "path=" in said, said
        journal = server.journal("APPLICATION")
        assert any(comment.endswith(Path(kept[1]).name) for comment in journal) and any("path=" in c for c in journal), journal


def test_a_folder_name_is_no_option_and_uninstall_keeps_the_recordings(server):
    server.configure()
    data_dir, autostart = server.data_dir, Path(server.environment["XDG_CONFIG_HOME"], "autostart")
    folder = server.folder / "not -uninstall"
    assert server.run("-update", f"path={folder}&winstartup=1").returncode == 0
    assert folder.is_dir() and (data_dir / "config.tvx").exists() and list(autostart.iterdir())
    assert server.run("-uninstall").returncode == 0
    assert folder.is_dir() and not data_dir.exists() and not list(autostart.iterdir())


@pytest.mark.skipif(BIN_DIR.parent.name in ("asan", "tsan"), reason="a sanitized build leaves faults to the sanitizer")
def test_a_crash_is_logged(server):
    server.configure()
    process, server.process = server.start().process, None
    process.send_signal(signal.SIGSEGV)
    assert process.wait(PATIENCE) == 1
    assert "crash application exception" in server.log()


@pytest.mark.parametrize("blow", [signal.SIGKILL, signal.SIGSTOP], ids=["killed", "frozen"])
def test_the_monitor_brings_the_server_back_but_not_after_a_clean_stop(monitor, cameras, blow):
    server = Server(monitor.make_folder("site"))
    server.configure(cameras.mjpeg(), continuous=True, monitor=True)
    for path in server.folder.rglob("*"):
        if path.parent != server.program_dir:
            shutil.chown(path, USER)
    environment = {name: server.environment[name] for name in ("TOVU_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR")}
    first = monitor.spawn([server.program, "start"], environment)
    monitor.wait_for_journal("start application", first.pid)
    server.wait_until_serving()
    guid = server.guids()[0]
    server.wait_for_recording(guid, 3)

    first.send_signal(blow)
    assert first.wait(PATIENCE) == -signal.SIGKILL
    count = len(server.recorded(guid))
    second = monitor.wait_for_restart(first.pid)
    server.wait_for_recording(guid, count + 3)

    monitor.wait_for_journal("start application", second)
    os.kill(second, signal.SIGTERM)
    monitor.wait_for_journal("stop application", second)
    wait_until(lambda: not (server.storage / ".lock").exists(), "the server's end")
    assert monitor.restarted() == [second]
    assert server.find_logged_passwords() == []


# Another user opens connections to the monitor's order pipe and closes them at once, as fast as it can: the kernel keeps each in
# the listener's queue until the monitor takes it, so the queue stays full.
QUEUE_FLOOD = """
import os, socket
path = os.path.join(os.environ["TOVU_RUN_DIR"], "tovumonitor-v2")
while True:
    pipe = socket.socket(socket.AF_UNIX)
    pipe.setblocking(False)
    try:
        pipe.connect(path)
    except OSError:
        pass
    pipe.close()
"""


def waiting_connections(pipe):
    """How many connections wait in the queue of a listening pipe, by ss (its Recv-Q); None while it does not listen."""
    lines = subprocess.run(["ss", "-xlnH"], capture_output=True, text=True, check=True).stdout.splitlines()
    rows = [line.split() for line in lines]
    names = (str(pipe), f"{pipe}.new")  # ss names a socket by the name it was bound to, before the listener renamed it
    return next((int(row[2]) for row in rows if len(row) > 4 and row[4] in names), None)


@needs_root
def test_a_flood_that_fills_the_monitors_queue_costs_the_server_neither_its_watch_nor_its_clean_stop(monitor, cameras):
    server = Server(monitor.make_folder("site"))
    server.configure(cameras.mjpeg(), monitor=True)
    for path in server.folder.rglob("*"):
        if path.parent != server.program_dir:
            shutil.chown(path, USER)
    environment = {name: server.environment[name] for name in ("TOVU_DATA_HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR")}
    pipe = monitor.run_dir / "tovumonitor-v2"
    limit = int(Path("/proc/sys/net/core/somaxconn").read_text())
    floods = [monitor.spawn(["/usr/bin/python3", "-B", "-c", QUEUE_FLOOD], user=STRANGER) for _ in range(3)]
    try:
        wait_until(lambda: (waiting_connections(pipe) or 0) >= limit, "a full queue at the order pipe")
        process = monitor.spawn([server.program, "start"], environment)
        monitor.wait_for_journal("start application", process.pid)
        server.wait_until_serving()
        wait_until(lambda: (waiting_connections(pipe) or 0) >= limit, "the queue full again at the stop")
        process.send_signal(signal.SIGTERM)
        assert process.wait(PATIENCE) == 0
        monitor.wait_for_journal("stop application", process.pid)
        assert monitor.restarted() == []
    finally:
        for flood in floods:
            flood.kill()
            flood.wait()
    assert "create file 'tovumonitor-v2' failed" not in server.log()


def journal_comments(server, classification):
    """The comments of the event journal's records of that classification, oldest first: docs/formats/event-journal.md."""
    data = (server.data_dir / "system.log").read_bytes()
    slots = [data[at : at + 288] for at in range(8, len(data) - 287, 288)]
    texts = [(slot[48:64].split(b"\0")[0], slot[128:208].split(b"\0")[0].decode("cp1252")) for slot in slots if slot[0] == 1]
    return [comment for category, comment in texts if category == classification.encode()]


def test_the_journal_speaks_language_ini_whether_setup_ini_is_missing_or_silent_on_the_language(server):
    server.configure()
    (server.program_dir / "Language.ini").write_text("[Language]\nDefault=EN\n")
    for setup in (None, "[Debug]\nLevel=3\n"):
        if setup is None:
            (server.program_dir / "Setup.ini").unlink()
        else:
            (server.program_dir / "Setup.ini").write_text(setup)
        server.start()
        server.stop()
    starts = [comment for comment in journal_comments(server, "APPLICATION") if " v" in comment and '"start"' in comment]
    assert len(starts) == 2 and all(comment.startswith("Application start v") for comment in starts), starts


def test_settings_files_that_are_no_files_are_refused_and_hold_no_start(server):
    server.configure()
    for name in ("Setup.ini", "Language.ini"):
        (server.program_dir / name).unlink(missing_ok=True)
        os.mkfifo(server.program_dir / name)
    server.start()
    server.stop()
    for name in ("Setup.ini", "Language.ini"):
        assert f"read file '{server.program_dir / name}' refused : it is no regular file" in server.log()
