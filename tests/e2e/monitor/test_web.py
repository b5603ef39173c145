"""The HTTP interface, against curl and raw sockets."""

import contextlib
import datetime
import os
import re
import socket
import stat
import subprocess
import threading
import time
from pathlib import Path

import pytest
from flood import Flood, Readers, Slow
from harness import PATIENCE, popen, wait_until


def curl(monitor, target, *options):
    command = ["curl", "-si", "--noproxy", "*", "--path-as-is", *options, f"http://127.0.0.1:{monitor.port}{target}"]
    return subprocess.run(command, capture_output=True).stdout.decode()


def open_client(monitor):
    return socket.create_connection(("127.0.0.1", monitor.port), PATIENCE)


def is_open(client):
    client.settimeout(0.01)
    try:
        return client.recv(1) != b""
    except TimeoutError:
        return True
    except ConnectionResetError:
        return False


def read_all(client):
    try:
        return client.makefile("rb").read()
    except ConnectionResetError:
        return b""


def test_machine_document_agrees_with_the_system(monitor):
    cards = sorted(card.parent.name for card in Path("/sys/class/net").glob("*/device"))
    sampled = lambda shown: shown if shown["memory"] and [card["name"] for card in shown["network"]] == cards else None
    shown = wait_until(lambda: sampled(monitor.get_json("/main.json?x")["monitor"]), "the samples")
    assert (shown["name"], shown["version"]) == ("tovumonitor", "5.5.3.0") and 0 <= shown["cpu"] <= 100
    assert all(0 < percent <= 100 for percent in shown["memory"].values()) and len(shown["memory"]) == 3

    def agrees_with_free():
        total, *_, available = map(int, subprocess.check_output(["free", "-b"], text=True).splitlines()[1].split()[1:])
        return abs(monitor.get_json("/main.json")["monitor"]["memory"]["physical"] - 100 * (total - available) / total) < 3

    wait_until(agrees_with_free, "the memory figure to agree with free")
    assert monitor.get_json("/application.json?processid=1") == {}
    assert monitor.get_json("/application.json") == {"application": [], "watched": []}


def test_index_links_work_and_only_an_allowed_origin_is_echoed(idle_monitor):
    idle_monitor.config["config"]["allowed-origins"] = "http://desk http://wall"
    monitor = idle_monitor.start()
    head = r"HTTP/1.1 200 OK\r\nServer: tovumonitor\r\nDate: \w{3}, \d+ \w{3} \d{4} [\d:]{8} GMT\r\n"
    assert re.match(head + "Content-Type: text/html\r\n", curl(monitor, "/", "-H", "Origin: http://elsewhere"))
    index = curl(monitor, "/", "-H", "Origin: http://wall", "-u", "me:secret")
    assert re.match(head + "Access-Control-Allow-Origin: http://wall\r\nVary: Origin\r\nContent-Type: text/html\r\n", index)
    assert [curl(monitor, link)[:12] for link in re.findall('href="(.*?)"', index)] == ["HTTP/1.1 200"] * 3
    assert curl(monitor, "/main.json", "-X", "DELETE") == ""
    # The documents and the journal are UTF-8, and say so, else a browser shows their names double-encoded.
    for target, kind in (("/applications.json", "application/json"), ("/main.json", "application/json"), ("/log", "text/html")):
        assert f"\r\nContent-Type: {kind}; charset=utf-8\r\n" in curl(monitor, target)
    # The preflight of an allowed origin is answered, and allows GET only; any other is closed unanswered.
    preflight = curl(monitor, "/main.json", "-X", "OPTIONS", "-H", "Origin: http://desk", "-H", "Access-Control-Request-Method: GET")
    assert re.match(head + "Access-Control-Allow-Origin: http://desk\r\nVary: Origin\r\nAccess-Control-Allow-Methods: GET\r\n", preflight)
    assert curl(monitor, "/main.json", "-X", "OPTIONS", "-H", "Origin: http://elsewhere") == ""

    monitor.stop()
    trace = next((monitor.data_dir / "debug").glob("debug tovumonitor V5.5.3.0 * n0.htm")).read_text()
    assert "Authorization: ***" in trace and "bWU6c2VjcmV0" not in trace and trace.endswith("</table></body></html>")


def test_journal_pages_link_to_their_neighbours(idle_monitor):
    # A zone in which it is about noon, so that the day cannot change under the test.
    hours = 12 - datetime.datetime.utcnow().hour
    idle_monitor.environment["TZ"] = f"NOON{-hours:+d}"
    monitor = idle_monitor.start()
    day = lambda back: monitor.data_dir / f"{datetime.datetime.utcnow() + datetime.timedelta(-back, hours=hours):%F}.html"
    day(3).write_text("<html><body><table><tr>old</tr></table></body></html>")
    day(4).symlink_to("/etc/passwd")

    today = monitor.get("/log").decode()
    assert today.count('<a href="/log?days=-3">Prev</a>') == 2 and "Next" not in today
    assert "service start</td></tr>\r\n</table><br/>" in today
    # Day -4 cannot be shown, so no page links to it; today always can.
    links = '<center>\r\n<a href="/log?days=0\r\n">Next</a>\r\n</center>\r\n'
    body = f"{links}<br/>\r\n<table><tr>old</tr></table><br/>\r\n{links}"
    assert monitor.get("/log?days=-3").decode() == f"<!DOCTYPE html>\r\n<html>\r\n<body>\r\n{body}</body>\r\n</html>\r\n"
    for days in (-1, -4, 1, 2**31, -(2**31)):
        assert curl(monitor, f"/log?days={days}").startswith("HTTP/1.1 404 Not Found")

    # Before the first line of a day, its page is there, empty.
    day(0).unlink()
    links = '<center>\r\n<a href="/log?days=-3">Prev</a>\r\n</center>\r\n'
    assert monitor.get("/log").decode() == f"<!DOCTYPE html>\r\n<html>\r\n<body>\r\n{links}<br/>\r\n<br/>\r\n{links}</body>\r\n</html>\r\n"


def test_nothing_outside_the_web_folder_is_served(monitor):
    www = monitor.program_dir / "www"
    (www / "deep").mkdir()
    (www / "deep" / "photo.jpeg").write_text("picture")
    (www / ".hidden").write_text("hidden")
    (www / "settings.txt").symlink_to("../config.ini")
    (www / "up").symlink_to("..")
    assert curl(monitor, "/photo.jpeg").endswith("Content-Type: image/jpg\r\nContent-Length: 7\r\n\r\npicture")
    escapes = ["/../config.ini", "/deep/../../config.ini", "/..\\config.ini", "/%2e%2e/config.ini", "//etc/passwd"]
    for target in [*escapes, "/settings.txt", "/up/config.ini", "/config.ini", "/.hidden", "/deep/"]:
        assert curl(monitor, target).startswith("HTTP/1.1 404"), target


@pytest.mark.parametrize(
    "pieces, answered",
    [
        ([b"GET /main.js", b"on HTTP/1.0\r\nHost: x\r", b"\n\r\n"], True),
        ([b"GET / HTTP/1.1\n\n"], True),
        ([b"get / HTTP/1.1\r\n\r\n"], False),
        ([b"GET /\r\n\r\n"], False),
        ([b"GET / HTTP/1.1\r\nHost"], False),
    ],
)
def test_client_that_half_closes(monitor, pieces, answered):
    with open_client(monitor) as client:
        for piece in pieces:
            monitor.get("/")  # time for the server to read each piece by itself
            client.sendall(piece)
        client.shutdown(socket.SHUT_WR)
        assert read_all(client)[:15] == (b"HTTP/1.1 200 OK" if answered else b"")


def test_rude_clients_neither_starve_the_service_nor_hang_its_stop(monitor):
    with open_client(monitor) as client:
        client.sendall(b"GET / HTTP/1.1\r\nX: ".ljust(65536, b"x"))
        assert read_all(client) == b""

    idle = [open_client(monitor) for _ in range(70)]
    assert read_all(idle[0]) == b"" and monitor.get("/")

    (monitor.program_dir / "www" / "big").write_bytes(bytes(30 << 20))
    with open_client(monitor) as client:
        client.sendall(b"GET /big HTTP/1.1\r\n\r\n")
        assert client.recv(4) == b"HTTP"
        monitor.process.terminate()
        monitor.process.wait(PATIENCE / 2)  # sooner than the send would give up by itself


def status_of(pid, field):
    return int(re.search(rf"{field}:\s+(\d+)", Path(f"/proc/{pid}/status").read_text())[1])


def resident_bytes(pid):
    return status_of(pid, "VmRSS") << 10


def threads(pid):
    return status_of(pid, "Threads")


def read_head(client):
    received = b""
    while b"\r\n\r\n" not in received:
        piece = client.recv(4096)
        assert piece, "the answer's head"
        received += piece
    return received.partition(b"\r\n\r\n")


def test_big_answers_go_out_as_they_are_read(idle_monitor):
    hours = 12 - datetime.datetime.utcnow().hour  # about noon, as above
    idle_monitor.environment["TZ"] = f"NOON{-hours:+d}"
    monitor = idle_monitor.start()
    picture = bytes(range(256)) * (128 << 10)  # 32 MiB
    (monitor.program_dir / "www" / "big.bin").write_bytes(picture)
    yesterday = monitor.data_dir / f"{datetime.datetime.utcnow() + datetime.timedelta(-1, hours=hours):%F}.html"
    table = b"<table>\r\n" + b"<tr><td>01/01/2026 10:00:00.000</td><td>0</td><td>%s</td></tr>\r\n" * 300_000
    yesterday.write_bytes(b"<html><body>" + table + b"\0</body></html>")  # about 24 MiB

    before, threads_before = resident_bytes(monitor.process.pid), threads(monitor.process.pid)
    readers = []
    for target in ["/big.bin", "/log?days=-1"] * 6:
        client = socket.socket()
        client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        client.settimeout(PATIENCE)
        client.connect(("127.0.0.1", monitor.port))
        client.sendall(f"GET {target} HTTP/1.1\r\n\r\n".encode())
        readers.append(client)
    heads = [read_head(client) for client in readers]
    grown = resident_bytes(monitor.process.pid) - before
    assert grown < 48 << 20, f"{grown >> 20} MiB for 12 slow readers"

    def content(index):
        """The pieces are joined once: each comes in 4 KiB, and adding them one by one would copy the answer thousands of times."""
        head, _, received = heads[index]
        length = int(re.search(rb"Content-Length: (\d+)", head)[1])
        pieces, size = [received], len(received)
        while size < length:
            piece = readers[index].recv(1 << 20)
            assert piece, f"the answer ends at {size} of its {length} bytes"
            pieces.append(piece)
            size += len(piece)
        return b"".join(pieces)

    assert content(0) == picture
    page = content(1)
    assert page.startswith(b"<!DOCTYPE html>") and table + b"</table><br/>\r\n<center>" in page and page.endswith(b"</html>\r\n")
    for client in readers:
        client.close()
    # Ten of them close before they have read all: what they were sent is not kept once their connections have ended.
    wait_until(lambda: threads(monitor.process.pid) <= threads_before, "the connections to end")
    kept = resident_bytes(monitor.process.pid) - before
    assert kept < 16 << 20, f"{kept >> 20} MiB kept after 12 slow readers closed"


def test_service_runs_on_without_its_port(idle_monitor):
    """The trace says who holds the port: here the test itself."""
    with socket.create_server(("", idle_monitor.port)):
        monitor = idle_monitor.start()
    assert monitor.journal() == ["tovumonitor 5.5.3.0 service start", f"impossible to start http server on port {monitor.port}"]
    monitor.stop()
    trace = next((monitor.data_dir / "debug").glob("debug tovumonitor V5.5.3.0 * n0.htm")).read_text()
    assert re.search(rf"tcp port {monitor.port} is in use by [^<]*\(pid {os.getpid()}\)", trace), trace


def test_a_slow_header_and_a_flood_from_one_address_are_let_go(monitor):
    trickler, stop = open_client(monitor), threading.Event()

    def trickle():
        # A byte of a header now and then, which kept such a connection for ever.
        for byte in b"GET /main.json HTTP/1.1\r\nHost: somewhere.example\r\nX-Padding: " + b"x" * 100:
            if stop.wait(0.5):
                return
            try:
                trickler.sendall(bytes([byte]))
            except OSError:
                return

    sender = threading.Thread(target=trickle)
    sender.start()
    try:
        flood = [socket.create_connection(("127.0.0.1", monitor.port), PATIENCE, ("127.0.0.2", 0)) for _ in range(32)]
        beyond = socket.create_connection(("127.0.0.1", monitor.port), PATIENCE, ("127.0.0.2", 0))
        assert read_all(flood[0]) == b"", "past the cap of one address, the quietest of it made room"
        assert all(is_open(peer) for peer in [beyond, *flood[1:]]), "and no other"
        assert curl(monitor, "/main.json").startswith("HTTP/1.1 200"), "another address is served"
        assert read_all(trickler) == b"", "a header that does not come whole in time"
        for peer in flood:
            peer.close()
    finally:
        stop.set()
        sender.join()


def slow_request_is_answered(monitor):
    """A request that takes its time: a second once connected, and a second in the middle of its header."""
    with socket.create_connection(("127.0.0.1", monitor.port), PATIENCE, ("127.0.0.31", 0)) as client:
        Slow(client, 1).sendall(b"GET /main.json HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")
        client.settimeout(PATIENCE)
        head = b""
        while b"\r\n\r\n" not in head and (data := client.recv(4096)):
            head += data
        return head.startswith(b"HTTP/1.1 200")


def slow_requests_answered(monitor, tries=10):
    """Whether each of `tries` slow requests in turn got its answer."""
    outcomes = []
    for _ in range(tries):
        answered = False
        with contextlib.suppress(OSError):
            answered = slow_request_is_answered(monitor)
        outcomes.append(answered)
    return outcomes


@pytest.mark.parametrize("addresses", [10, 300])
def test_a_request_that_takes_its_time_is_answered_while_a_flood_that_comes_back_fills_the_interface(monitor, addresses):
    started = time.monotonic()
    flood = Flood(monitor.port, b"GET /main.json HTTP/1.1\r\n", addresses=addresses, each=300 // addresses)
    try:
        wait_until(lambda: flood.reopened >= 3 * addresses, "the interface full, and the flood coming back")
        if addresses > 64:
            # As many lone addresses as connections look like as many clients until their connections have been out of time.
            wait_until(lambda: time.monotonic() - started > 12, "the flood's first connections out of time")
        outcomes = slow_requests_answered(monitor)
        print(f"{addresses} addresses: {flood.reopened} connections came back; {outcomes.count(True)}/10 {outcomes}")
        assert outcomes.count(True) >= 9, outcomes
    finally:
        flood.close()


@pytest.mark.parametrize("addresses, trickle", [(10, False), (10, True), (300, False)], ids=["10", "10-trickle", "300"])
def test_a_request_that_takes_its_time_is_answered_while_answers_that_nobody_reads_fill_the_interface(
    idle_monitor, addresses, trickle
):
    # The interface has no password: having asked proves nothing that should hold a place, so readers that take nothing (or a
    # byte a second) of a big answer give way, as the connections of a flood that has not asked yet do.
    (idle_monitor.program_dir / "www" / "big.bin").write_bytes(bytes(16 << 20))
    monitor = idle_monitor.start()
    readers = Readers(monitor.port, b"GET /big.bin HTTP/1.1\r\n\r\n", addresses, max(1, 100 // addresses), trickle)
    try:
        wait_until(lambda: readers.held() >= 64, "the interface full of answers that wait for their readers")
        outcomes = slow_requests_answered(monitor)
        print(f"{addresses} addresses: {readers.held()} held, {readers.reopened} came back; {outcomes.count(True)}/10 {outcomes}")
        assert outcomes.count(True) >= 9, outcomes
    finally:
        readers.close()


@pytest.mark.parametrize("settings", ["fifo", "bad port"])
def test_settings_that_cannot_be_used_are_said_and_hold_no_start(idle_monitor, settings):
    """The fallback port is 8008, hence a network of its own."""
    if subprocess.run(["unshare", "-rn", "true"]).returncode != 0:
        pytest.skip("network namespaces are not allowed here")
    monitor = idle_monitor
    config = monitor.program_dir / "config.ini"
    if settings == "fifo":
        os.mkfifo(config)
    else:
        config.write_text("[config]\nport=http\n")
    (monitor.program_dir / "setup.ini").write_text("[Debug]\nLevel=3\n")
    monitor.process = popen(["unshare", "-rn", monitor.program], env=monitor.environment, stdin=subprocess.DEVNULL)
    assert monitor.notifications.recv(64) == b"READY=1"
    monitor.stop()

    trace = next((monitor.data_dir / "debug").glob("debug tovumonitor V5.5.3.0 * n0.htm")).read_text()
    if settings == "fifo":
        assert f"settings file '{config}' refused : it is no regular file, the defaults apply" in trace
        assert stat.S_ISFIFO(config.stat().st_mode)
    else:
        assert "setting 'port' is no port : 'http', 8008 applies" in trace
