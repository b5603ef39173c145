"""What the real server does to peers that have not logged in and try to tie it up or guess their way in, on each of its five
listeners and on its notification port, while a logged-in viewer watches a camera: it must lose no frame meanwhile."""

import base64
import html
import contextlib
import hashlib
import itertools
import re
import socket
import struct
import threading
import time

import pytest
from flood import Flood, Slow
from harness import PATIENCE, free_port, wait_until
from mobile_client import Closed as MobileClosed
from mobile_client import MobileClient
from mobile_client import header as mobile_header
from mobile_client import text as mobile_text
from native_client import MAGIC as NATIVE_MAGIC
from native_client import Connection, Refused, ints, scramble
from native_client import text as native_text
from rtsp_viewer import TAIL, Viewer
from server_fixture import PASSWORD, USER
from vision_client import START, VisionClient
from vision_client import Closed as VisionClosed
from vision_client import frame as vision_frame

LISTENERS = ("http", "rtsp", "native", "mobile", "vision")
DEADLINE_LINE = "nothing whole within 10 s of its start -> close"
LOGIN_DEADLINE_S = 10


@pytest.fixture
def watched(server, cameras):
    """The server with every listener, and a viewer that reads a camera over RTSP for as long as the test runs."""
    camera = cameras.rtsp("--gop", "10")
    server.till_ports = {"raw till": free_port(), "xml till": free_port()}
    tills = [f"0:{server.till_ports['raw till']}", f"2:{server.till_ports['xml till']}"]
    server.configure(camera, continuous=True, mobile=True, vision=True, notify=True, tills=tills)
    (stream,) = server.start().guids()
    server.wait_for_picture(stream)
    viewer = Viewer(server, stream)
    reading = threading.Event()
    reading.set()

    def watch():
        with contextlib.suppress(OSError):
            while reading.is_set():
                viewer.read()

    watcher = threading.Thread(target=watch)
    watcher.start()
    try:
        yield server
        seen = len(viewer.frames)
        wait_until(lambda: len(viewer.frames) > seen, "more frames for the viewer")
    finally:
        reading.clear()
        watcher.join()
    # Each frame that the viewer got is a recorded one, in the same order, and none is missing between its first and its last.
    server.stop()
    recorded = [bubble.payload[-TAIL:] for bubble in server.recorded(stream)]
    frames = [tail for tail, _ in viewer.frames]
    assert frames, "the viewer got no frame"
    start = recorded.index(frames[0])
    assert recorded[start : start + len(frames)] == frames


def port_of(server, listener):
    return {"http": server.http_port, "rtsp": server.rtsp_port, "native": server.native_port, "mobile": server.mobile_port,
            "vision": server.vision_port, "notify": server.notify_port, **server.till_ports}[listener]


def connect(server, listener, source="127.0.0.1"):
    return socket.create_connection(("127.0.0.1", port_of(server, listener)), timeout=PATIENCE, source_address=(source, 0))


def is_closed_by_server(peer):
    """Nothing came, then the end; a reset counts as an end too."""
    peer.settimeout(PATIENCE)
    try:
        return peer.recv(1) == b""
    except ConnectionResetError:
        return True


def is_open(peer, within=0.3):
    peer.settimeout(within)
    try:
        return peer.recv(1) != b""
    except TimeoutError:
        return True
    except ConnectionResetError:
        return False


# The first bytes of a login, or of a request header, that never comes whole.
BEGINNINGS = {
    "http": b"GET /streams.cgi HTTP/1.1\r\nHost: x\r\n",
    "rtsp": b"OPTIONS rtsp://127.0.0.1/stream RTSP/1.0\r\nCSeq: 1\r\n",
    # A chunk head that announces 200 bytes, and 20 of them.
    "native": NATIVE_MAGIC + ints(1, 0, 1, 1, 200) + bytes(20),
    "mobile": mobile_header(0) + mobile_text("ann")[:3],
    "vision": START + struct.pack("<III", 112, 0, 1001) + bytes(20),
}

# A first message larger than any login.
OVERSIZED = {
    "http": (b"GET /" + b"x" * 70_000, "request header of more than 65536 bytes"),
    "rtsp": (b"DESCRIBE rtsp://127.0.0.1/" + b"x" * 70_000, None),
    "native": (NATIVE_MAGIC + ints(1, 0, 1, 1024, 65536) + bytes(65536), "bubble of more than 8192 bytes before a login"),
    "mobile": (mobile_header(0) + mobile_text(b"x" * 20_000), "request too long for a client that has not logged in"),
    "vision": (vision_frame(1000, bytes(100_000)), "frame of more than 8192 bytes"),
}


def test_a_peer_that_does_not_log_in_in_time_is_closed_even_if_it_trickles_or_sends_nothing(watched):
    peers = {listener: connect(watched, listener) for listener in LISTENERS}
    silent = {listener: connect(watched, listener) for listener in LISTENERS}
    trickling = threading.Event()
    trickling.set()

    def trickle():
        # One byte a second, which kept such a connection for ever.
        for at in range(max(map(len, BEGINNINGS.values()))):
            for listener, peer in peers.items():
                with contextlib.suppress(OSError):
                    if at < len(BEGINNINGS[listener]):
                        peer.sendall(BEGINNINGS[listener][at : at + 1])
            if not trickling.wait(1) or not trickling.is_set():
                return

    sender = threading.Thread(target=trickle)
    sender.start()
    try:
        for listener, peer in peers.items():
            assert is_closed_by_server(peer), listener
        for listener, peer in silent.items():
            assert is_closed_by_server(peer), f"{listener}, silent"
    finally:
        trickling.clear()
        sender.join()
    wait_until(lambda: html.unescape(watched.log()).count(DEADLINE_LINE) >= 2 * len(LISTENERS), "a line for each in the log")


def notifications_received(server):
    return html.unescape(server.log()).count("receive tcp message 'DOOR'")


def test_the_notification_port_keeps_who_waits_and_a_sender(watched):
    silent, mumbling, sender = (connect(watched, "notify") for _ in range(3))
    mumbling.sendall(b"DO")
    sender.sendall(b"DOOR")
    wait_until(lambda: notifications_received(watched) == 1, "the sender's notification")
    # A sender has no password and may wait for its first notification as long as it likes.
    time.sleep(LOGIN_DEADLINE_S + 1)
    assert is_open(silent) and is_open(mumbling)
    assert is_open(sender), "a sender whose text matched keeps its connection"
    sender.sendall(b"DOOR")
    wait_until(lambda: notifications_received(watched) == 2, "the sender's next notification")
    for peer in (silent, mumbling, sender):
        peer.close()


TRICKLES = {**BEGINNINGS, "notify": b"DO", "raw till": b"x", "xml till": b"<Magic><Ticket>"}


def sends_its_message(server, listener, source, attempt, pause=0):
    """Whether a rightful peer of a listener without logins got its message taken: a notification, or a ticket stored. With a
    `pause`, it waits that long once connected, and in the middle of its message."""
    with connect(server, listener, source) as connection:
        # A raw text ends at a pause, and a notification must come in one block: only a document may come in pieces.
        peer = Slow(connection, pause, split=listener == "xml till") if pause else connection
        if listener == "notify":
            seen = notifications_received(server)
            peer.sendall(b"DOOR")
            return wait_for(lambda: notifications_received(server) > seen)
        text = f"ticket {attempt}"
        if listener == "raw till":
            peer.sendall(f"{text}\r\n".encode())
        else:
            peer.sendall(f"<Magic><Id>{attempt}</Id><Ticket><Line>{text}</Line></Ticket></Magic>".encode())
        return wait_for(lambda: any(text.encode() in bubble.payload for bubble in server.recorded("*", kind="ticket")))


def wait_for(condition, within=PATIENCE):
    end = time.monotonic() + within
    while time.monotonic() < end:
        if condition():
            return True
        time.sleep(0.05)
    return False


@pytest.mark.parametrize("listener", [*LISTENERS, "notify", "raw till", "xml till"])
def test_a_rightful_peer_gets_in_while_a_flood_that_comes_back_fills_the_listener(watched, listener):
    # On the raw-text till port every byte that a second of silence follows is a ticket of its own, which proves nothing.
    flood = Flood(port_of(watched, listener), TRICKLES[listener], all_trickle=listener == "raw till")
    try:
        wait_until(lambda: flood.reopened >= 44, "the listener full, and the flood coming back")
        wait_until(lambda: flood.rounds >= 3, "a few bytes from those that trickle")
        outcomes = []
        for attempt in range(10):
            started = time.monotonic()
            with contextlib.suppress(AssertionError, OSError):
                if listener in LISTENERS:
                    outcomes.append(try_login(watched, listener, "127.0.0.31", USER, PASSWORD))
                else:
                    outcomes.append(sends_its_message(watched, listener, "127.0.0.31", attempt))
                outcomes[-1] = outcomes[-1] and time.monotonic() - started < 5
            if len(outcomes) <= attempt:
                outcomes.append(False)
        print(f"{listener}: {flood.reopened} connections came back; {outcomes.count(True)}/{len(outcomes)} {outcomes}")
        assert outcomes.count(True) >= 9, outcomes
        wait_until(lambda: "make room for new ones from now on" in html.unescape(watched.log()), "the line in the log")
    finally:
        flood.close()


def flood_in_full_swing(server, flood, listener, addresses):
    wait_until(lambda: flood.reopened >= 44, "the listener full, and the flood coming back")
    if addresses < 256:
        return
    # Each lone address of the flood has had connections ended, some of them several times.
    wait_until(lambda: flood.reopened >= 3 * addresses, "the flood's addresses each come back a few times")
    if listener in LISTENERS:
        # As many lone addresses as connections look like as many clients until their connections have been out of time once.
        wait_until(lambda: count_in(server.log(), DEADLINE_LINE) >= 200, "the flood's first connections out of time", 30)


def right_login_after_mistakes(server, listener, source, pause):
    """Five wrong passwords from a fresh address, then the right one, which waits its turn in the password delay."""
    for attempt in range(5):
        if try_login(server, listener, source, f"someone-{source}", f"wrong-{attempt}"):
            return False
    started = time.monotonic()
    return try_login(server, listener, source, USER, PASSWORD, pause=pause) and time.monotonic() - started >= 0.99


@pytest.mark.parametrize("listener, addresses", itertools.product([*LISTENERS, "notify", "raw till", "xml till"], (10, 300)))
def test_a_flood_that_comes_back_cuts_no_login_in_progress(watched, listener, addresses):
    flood = Flood(port_of(watched, listener), TRICKLES[listener], all_trickle=listener == "raw till", addresses=addresses,
                  each=300 // addresses)
    try:
        flood_in_full_swing(watched, flood, listener, addresses)
        outcomes = {"slow": [], "in the delay": []}
        for attempt in range(10):
            source = f"127.0.9.{attempt + 1 + (100 if addresses == 300 else 0)}"
            with contextlib.suppress(AssertionError, OSError):
                if listener in LISTENERS:
                    outcomes["slow"].append(try_login(watched, listener, "127.0.0.31", USER, PASSWORD, pause=1))
                    outcomes["in the delay"].append(right_login_after_mistakes(watched, listener, source, pause=0))
                else:
                    outcomes["slow"].append(sends_its_message(watched, listener, "127.0.0.31", attempt, pause=1))
            for kind, results in outcomes.items():
                if len(results) <= attempt and (listener in LISTENERS or kind == "slow"):
                    results.append(False)
        print(f"{listener}, {addresses} addresses: {flood.reopened} connections came back;",
              {kind: f"{results.count(True)}/{len(results)} {results}" for kind, results in outcomes.items() if results})
        for kind, results in outcomes.items():
            if results:
                assert results.count(True) >= 9, (kind, results)
    finally:
        flood.close()


@pytest.mark.parametrize("listener", LISTENERS)
def test_a_flood_that_logs_in_and_fails_from_many_addresses_cuts_no_slow_login(watched, listener):
    """Each of 300 addresses logs in with a wrong password, again and again: its connections end in a refusal, never in time,
    yet they prove nothing, and so weigh as those that never log in."""
    running, refused = threading.Event(), []
    running.set()

    def fail(source):
        # A guesser that the listener closes on is refused, and tries again at once.
        while running.is_set():
            with contextlib.suppress(AssertionError, OSError, MobileClosed, VisionClosed):
                try_login(watched, listener, source, USER, "wrong")
            refused.append(source)

    guessers = [threading.Thread(target=fail, args=(f"127.0.{4 + address // 250}.{address % 250 + 1}",))
                for address in range(300)]
    for thread in guessers:
        thread.start()
    try:
        wait_until(lambda: refused and "the most that the listener keeps" in html.unescape(watched.log()), "the listener full")
        outcomes = []
        for _ in range(10):
            accepted = False
            with contextlib.suppress(AssertionError, OSError):
                accepted = try_login(watched, listener, "127.0.0.31", USER, PASSWORD, pause=1)
            outcomes.append(accepted)
        print(f"{listener}: {len(refused)} failed logins; {outcomes.count(True)}/{len(outcomes)} {outcomes}")
        assert outcomes.count(True) >= 9, outcomes
    finally:
        running.clear()
        for thread in guessers:
            thread.join()


def test_a_sender_gets_in_while_silent_connections_fill_the_notification_port(watched):
    silent = [connect(watched, "notify", f"127.0.2.{address + 1}") for address in range(10) for _ in range(30)]
    senders = []

    def sender_gets_in():
        with contextlib.suppress(OSError):
            senders.append(connect(watched, "notify", "127.0.0.31"))
            senders[-1].sendall(b"DOOR")
            # A connection past the cap is closed as it is accepted; one that is let in and matched stays.
            return is_open(senders[-1], within=1)
        return False

    try:
        wait_until(sender_gets_in, "the sender let in")
        wait_until(lambda: notifications_received(watched) == 1, "its notification")
        # Only those that made room are closed: the others may wait for their first notification as long as they like.
        wait_until(lambda: sum(not is_open(peer, within=0.01) for peer in silent) == len(silent) + 1 - 256,
                   "as many closed as made room")
    finally:
        for peer in silent + senders:
            peer.close()


def test_senders_that_delivered_once_and_went_silent_make_room_for_a_newcomer(watched):
    # As many as the port keeps, from ten addresses, each with its notification taken.
    silent = []
    for index in range(256):
        silent.append(connect(watched, "notify", f"127.0.2.{index % 10 + 1}"))
        silent[-1].sendall(b"DOOR")
    try:
        wait_until(lambda: notifications_received(watched) == 256, "a notification from each")
        with connect(watched, "notify", "127.0.0.31") as sender:
            sender.sendall(b"DOOR")
            wait_until(lambda: notifications_received(watched) == 257, "the newcomer's notification")
            assert is_open(sender), "the newcomer keeps its connection"
        closed = [peer for peer in silent if not is_open(peer, within=0.01)]
        assert len(closed) == 1, "one made room"
        # 256 from ten addresses: the first six hold 26 each.
        assert int(closed[0].getsockname()[0].rsplit(".", 1)[1]) <= 6, "of an address that holds the most"
    finally:
        for peer in silent:
            peer.close()


def test_a_viewer_gets_in_while_silent_connections_fill_the_rtsp_listener(watched):
    # Thirty from each of ten addresses: more than the listener's 256, and none beyond the cap of an address.
    silent = [connect(watched, "rtsp", f"127.0.2.{address + 1}") for address in range(10) for _ in range(30)]

    def viewer_gets_in():
        with contextlib.suppress(AssertionError, OSError):
            return try_login(watched, "rtsp", "127.0.0.31", USER, PASSWORD)
        return False

    try:
        wait_until(viewer_gets_in, "the viewer's DESCRIBE answered")
        assert sum(is_closed_by_server(peer) for peer in silent) == len(silent)
    finally:
        for peer in silent:
            peer.close()


def read_header(peer):
    reply = b""
    while b"\r\n\r\n" not in reply:
        data = peer.recv(4096)
        if not data:
            break
        reply += data
    return reply


def tunnel(server, cookie, source):
    """The halves of an RTSP tunnel through the web front, paired by their cookie, once the GET half has had its answer."""
    halves = []
    for method, header in (("GET", "Accept"), ("POST", "Content-Type")):
        peer = connect(server, "http", source)
        peer.sendall(f"{method} /stream?a HTTP/1.0\r\nx-sessioncookie: {cookie}\r\n{header}: application/x-rtsp-tunnelled\r\n\r\n"
                     .encode())
        halves.append(peer)
        if method == "GET":
            assert read_header(peer).startswith(b"HTTP/1.0 200 OK\r\n")
    return halves


def test_tunnels_that_never_log_in_hold_the_32_places_of_their_address_and_a_client_behind_it_gets_in(watched):
    """A tunnel leaves the web front's connections once it is handed over, and counts toward the caps of the RTSP listener
    instead: of forty that never log in from one address, the quietest make room, and so does one for a client of that address
    that logs in through a tunnel of its own."""
    flood = [tunnel(watched, f"flood {index}", "127.0.0.2") for index in range(40)]
    get, post = tunnel(watched, "client", "127.0.0.2")
    login = base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()
    url = f"rtsp://127.0.0.1:{watched.rtsp_port}/stream?guid={watched.guids()[0]}"
    post.sendall(base64.b64encode(f"DESCRIBE {url} RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n"
                                  f"Authorization: Basic {login}\r\n\r\n".encode()))
    try:
        assert read_header(get).startswith(b"RTSP/1.0 200 OK\r\n")
        # The quietest are the oldest, but for those that the clock's millisecond does not tell apart.
        def closed():
            return sum(not is_open(flood_get, within=0.01) for flood_get, _ in flood)

        wait_until(lambda: closed() >= 9, "nine tunnels of the flood closed")
        assert closed() == 9, "and no other"
        assert all(is_open(flood_get, within=0.01) for flood_get, _ in flood[20:]), "the newest stay"
        assert watched.log().count("a tunnel makes room for a new one from 127.0.0.2") == 9
    finally:
        for peer in [get, post, *itertools.chain.from_iterable(flood)]:
            peer.close()


@pytest.mark.parametrize("listener", LISTENERS)
def test_a_message_larger_than_a_login_before_it_closes_the_connection(watched, listener):
    message, line = OVERSIZED[listener]
    peer = connect(watched, listener)
    with contextlib.suppress(OSError):
        peer.sendall(message)
    assert is_closed_by_server(peer)
    if line:
        wait_until(lambda: line in html.unescape(watched.log()), line)
    # The rule is for what comes before a login only, and a peer that has logged in is served.
    assert try_login(watched, listener, "127.0.0.4", USER, PASSWORD)


@pytest.mark.parametrize("listener", LISTENERS)
def test_a_client_behind_the_router_of_a_guesser_that_holds_its_32_places_gets_in(watched, listener):
    guesser = [connect(watched, listener, "127.0.0.2") for _ in range(32)]
    # The first sends nothing, so that it is the quietest whatever order the server reads the others in.
    for peer in guesser[1:]:
        peer.sendall(BEGINNINGS[listener])
    assert try_login(watched, listener, "127.0.0.2", USER, PASSWORD), "the client of the same address"
    assert is_closed_by_server(guesser[0]), "the guesser's quietest made room"
    assert all(is_open(peer, within=0.01) for peer in guesser[1:]), "and no other: the address holds 32 at most"
    wait_until(lambda: "the most for one address: the quietest of them make room for its new ones from now on"
               in html.unescape(watched.log()), "the line in the log")
    assert try_login(watched, listener, "127.0.0.3", USER, PASSWORD), "another address is still served"
    for peer in guesser:
        peer.close()


class Held(list):
    """Keeps each connection of a login open after the login has closed its own descriptor."""

    def append(self, peer):
        super().append(peer.dup())

    def close(self):
        for peer in self:
            peer.close()


@pytest.mark.parametrize("listener", LISTENERS)
def test_logged_in_clients_behind_one_address_leave_room_for_more(watched, listener):
    held = Held()
    try:
        for operator in range(40):
            assert try_login(watched, listener, "127.0.0.9", USER, PASSWORD, held), f"operator {operator + 1}"
        assert is_open(connect(watched, listener, "127.0.0.9")), "a newcomer from the address is let in"
    finally:
        held.close()


def try_login(server, listener, source, user, password, peers=None, pause=0):
    """Whether the listener accepted the name and password, from that address. Each connection goes into `peers` too. With a
    `pause`, the client takes that long between the steps of its login."""
    def connect(server, listener, source):
        peer = globals()["connect"](server, listener, source)
        if peers is not None:
            peers.append(peer)
        return Slow(peer, pause) if pause else peer

    if listener == "http":
        peer = connect(server, "http", source)
        login = base64.b64encode(f"{user}:{password}".encode()).decode()
        peer.sendall(f"GET /streams.cgi HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic {login}\r\n\r\n".encode())
        status = read_status(peer, b"HTTP/1.1 ")
        assert status in (200, 401), status
        return status == 200
    if listener == "http query":
        peer = connect(server, "http", source)
        target = f"/vlc.html?guid={server.guids()[0]}&user={user}&password={password}"
        peer.sendall(f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n".encode())
        status = read_status(peer, b"HTTP/1.1 ")
        assert status in (200, 401), status
        return status == 200
    if listener == "rtsp":
        peer = connect(server, "rtsp", source)
        login = base64.b64encode(f"{user}:{password}".encode()).decode()
        url = f"rtsp://127.0.0.1:{server.rtsp_port}/stream?guid={server.guids()[0]}"
        headers = f"CSeq: 1\r\nAccept: application/sdp\r\nAuthorization: Basic {login}\r\n"
        peer.sendall(f"DESCRIBE {url} RTSP/1.0\r\n{headers}\r\n".encode())
        return read_status(peer, b"RTSP/1.0 ") == 200
    if listener == "native":
        connection = Connection.__new__(Connection)
        connection.socket = connect(server, "native", source)
        connection.input = connection.socket.makefile("rb")
        connection.channel, connection.session, connection.tags = 1, None, itertools.count(100)
        try:
            connection.call(1, native_text(scramble(user)), native_text(scramble(password)))
            return True
        except Refused:
            return False
        finally:
            connection.close()
    if listener == "mobile":
        client = MobileClient.__new__(MobileClient)
        client.socket = connect(server, "mobile", source)
        with client:
            return client.login(user, password)
    client = VisionClient.__new__(VisionClient)
    client.socket, client.pending = connect(server, "vision", source), b""
    with client:
        return client.login(user, password)


def read_status(peer, prefix):
    reply = b""
    while b"\r\n\r\n" not in reply:
        data = peer.recv(4096)
        if not data:
            break
        reply += data
    peer.close()
    match = re.match(re.escape(prefix) + rb"(\d+)", reply)
    assert match, reply
    return int(match[1])


def journal_texts(server):
    data = b"".join(path.read_bytes() for path in server.data_dir.rglob("system.log"))
    return data.decode("cp1252", "replace")


@pytest.mark.parametrize("listener", [*LISTENERS, "http query"])
def test_wrong_passwords_in_a_row_are_answered_ever_later_and_seen(watched, listener):
    source, guesser, protocol = "127.0.0.5", f"guesser-{listener.replace(' ', '-')}", listener.split()[0]
    for attempt in range(5):
        assert not try_login(watched, listener, source, guesser, f"wrong-{attempt}")
    started = time.monotonic()
    assert not try_login(watched, listener, source, guesser, "wrong-5")
    # The server counts the wait in whole milliseconds from the one in which it read the login.
    assert time.monotonic() - started >= 0.999, "the sixth failure waits a second"

    warning = f"repeated wrong passwords over {protocol} from {source} for user '{guesser}'"
    wait_until(lambda: warning in html.unescape(watched.log()), "the warning")
    wait_until(lambda: guesser in journal_texts(watched), "the event in the journal")
    assert try_login(watched, listener, "127.0.0.6", USER, PASSWORD), "the right password from another address"


def test_rtsp_digest_must_sign_this_realm_and_this_request(watched):
    stream = watched.guids()[0]
    url = f"rtsp://127.0.0.1:{watched.rtsp_port}/stream?guid={stream}"
    peer = connect(watched, "rtsp")
    reader = peer.makefile("rb")

    def describe(authorization=""):
        peer.sendall(f"DESCRIBE {url} RTSP/1.0\r\nCSeq: 1\r\nAccept: application/sdp\r\n{authorization}\r\n".encode())
        head = b""
        while not head.endswith(b"\r\n\r\n"):
            head += reader.read(1)
        length = re.search(rb"Content-Length: *(\d+)", head, re.I)
        reader.read(int(length[1]) if length else 0)
        return head.decode("cp1252")

    def digest(nonce, realm, uri):
        md5 = lambda text: hashlib.md5(text.encode()).hexdigest()  # noqa: E731
        response = md5(f"{md5(f'{USER}:{realm}:{PASSWORD}')}:{nonce}:{md5(f'DESCRIBE:{uri}')}")
        return (f'Authorization: Digest username="{USER}", realm="{realm}", nonce="{nonce}", uri="{uri}", '
                f'response="{response}"\r\n')

    challenge = describe()
    realm, nonce = re.search(r'Digest realm="([^"]*)", nonce="([^"]*)"', challenge).groups()
    other_stream = url.replace(stream, "0-1")
    for what, signed_realm, uri, status in (
        ("another realm", "elsewhere", url, 401),
        ("another stream", realm, other_stream, 401),
        ("another address", realm, url.replace("127.0.0.1", "10.9.9.9"), 401),
        ("the path of the request", realm, url[url.index("/stream"):], 200),
        ("the request", realm, url, 200),
    ):
        reply = describe(digest(nonce, signed_realm, uri))
        assert reply.startswith(f"RTSP/1.0 {status}"), what
        if found := re.search(r'nonce="([^"]*)"', reply):
            nonce = found[1]
    peer.close()


def count_in(text, what):
    return html.unescape(text).count(what)


class Guessers:
    """Connections that each send a wrong password again as soon as the answer before it comes, until the end of the `with`.
    An `{attempt}` in a user name gives each guess a name of its own."""

    class Peers(list):
        """Once the guessing is over, a connection is shut as soon as it is made."""

        def __init__(self, going, lock):
            super().__init__()
            self.going, self.lock = going, lock

        def append(self, peer):
            with self.lock:
                super().append(peer)
                if not self.going.is_set():
                    peer.shutdown(socket.SHUT_RDWR)

    def __init__(self, server, plan):
        self.server, self.plan, self.answers = server, plan, []
        self.going, self.lock = threading.Event(), threading.Lock()
        self.peers = self.Peers(self.going, self.lock)
        self.started = time.monotonic()

    def guess(self, listener, source, user):
        for attempt in itertools.count():
            if not self.going.is_set():
                return
            # A connection that we shut at the end fails its read; that is no answer.
            with contextlib.suppress(Exception):
                if not try_login(self.server, listener, source, user.format(attempt=attempt), f"wrong-{attempt}", self.peers):
                    self.answers.append(time.monotonic() - self.started)

    def __enter__(self):
        self.going.set()
        self.threads = [threading.Thread(target=self.guess, args=guesser) for guesser in self.plan]
        for thread in self.threads:
            thread.start()
        return self

    def __exit__(self, *_):
        # The server keeps a waiting login until its turn; what ends here is our side of it.
        with self.lock:
            self.going.clear()
            for peer in self.peers:
                with contextlib.suppress(OSError):
                    peer.shutdown(socket.SHUT_RDWR)
        for thread in self.threads:
            thread.join()


# Five answers at once, then one at a time 1, 2, 4 and 8 s apart; the next comes 16 s after the fourth, at 31 s.
ANSWERS_WITHIN_25_S = 5 + 4


@pytest.mark.parametrize("budget", ["one address", "one user name"])
def test_guessers_get_one_answer_at_a_time_however_many_connections_and_protocols(watched, budget):
    if budget == "one address":
        # Only the address's budget is spent. With a name a connection, one that got several answers in a row before the others
        # had sent theirs (a loaded machine starts threads slowly) would spend its name's budget too, and rightly get a warning.
        source, plan = "127.0.0.7", [(listener, "127.0.0.7", f"guess-{listener}-{i}-{{attempt}}") for listener in LISTENERS
                                     for i in range(6)]
    else:
        source, plan = None, [(listener, f"127.0.1.{address}", USER) for listener in ("native", "mobile")
                              for address in range(1, 5) for _ in range(4)]
    with Guessers(watched, plan) as guessers:
        wait_until(lambda: len(guessers.answers) >= ANSWERS_WITHIN_25_S, "the answers before the pace reaches 16 s")
        for listener in LISTENERS:
            started = time.monotonic()
            assert try_login(watched, listener, "127.0.0.8", USER, PASSWORD), f"the right password from elsewhere, {listener}"
            assert time.monotonic() - started < 10, f"{listener}: it does not wait for the guessers' turn"
        while time.monotonic() - guessers.started < 25:
            time.sleep(0.2)
        answered = [at for at in guessers.answers if at < 25]
    assert len(answered) <= ANSWERS_WITHIN_25_S, sorted(answered)
    if source:
        warning = f" from {source} for user "
        wait_until(lambda: warning in html.unescape(watched.log()), "the warning")
        assert count_in(watched.log(), "repeated wrong passwords over") == 1, "one warning an episode"
        wait_until(lambda: source in journal_texts(watched), "the event in the journal")
        assert journal_texts(watched).count(source) == 1, "one event an episode"


@pytest.mark.parametrize("listener", ["native", "mobile", "vision"])
def test_a_login_that_waits_its_turn_outlives_the_login_deadline(watched, listener):
    source = {"native": "127.0.0.21", "mobile": "127.0.0.22", "vision": "127.0.0.23"}[listener]
    for attempt in range(5):
        assert not try_login(watched, listener, source, "guesser", f"wrong-{attempt}")
    outcomes = []

    def guess(attempt):
        started = time.monotonic()
        outcomes.append((try_login(watched, listener, source, "guesser", f"late-{attempt}"), time.monotonic() - started))

    # Their answers come 1, 3, 7 and 15 s from now, and the next one 16 s after the last.
    guessers = [threading.Thread(target=guess, args=(attempt,)) for attempt in range(4)]
    for thread in guessers:
        thread.start()
    wait_until(lambda: outcomes, "the first of them answered")
    started = time.monotonic()
    assert try_login(watched, listener, source, USER, PASSWORD), "a right password waits its turn, and is let in"
    assert time.monotonic() - started > LOGIN_DEADLINE_S, "its turn came after the login deadline"
    for thread in guessers:
        thread.join()
    assert [accepted for accepted, _ in outcomes] == [False] * 4, "each wrong one is answered, none closed"
    assert max(waited for _, waited in outcomes) > LOGIN_DEADLINE_S


@pytest.mark.parametrize("listener", LISTENERS)
def test_a_client_refused_while_lone_addresses_fill_the_listener_gets_in_once_they_were_out_of_time(watched, listener):
    """Each of 300 addresses holds one connection, or comes back for it: until their connections have been out of time once they
    look like as many clients, and a client that logs in meanwhile, slowly and again as soon as it is refused, is refused. Its
    refusals prove nothing of it: once the flood's first connections are out of time, it gets in."""
    flood = Flood(port_of(watched, listener), TRICKLES[listener], addresses=300, each=1)
    try:
        wait_until(lambda: flood.reopened >= 44, "the listener full, and the flood coming back")
        began = time.monotonic()
        attempts = []
        while not (attempts and attempts[-1][1]) and time.monotonic() - began < 4 * LOGIN_DEADLINE_S:
            started, accepted = time.monotonic() - began, False
            with contextlib.suppress(AssertionError, OSError):
                accepted = try_login(watched, listener, "127.0.0.31", USER, PASSWORD, pause=1)
            attempts.append((round(started, 1), accepted))
        print(f"{listener}: {flood.reopened} connections came back; {attempts}")
        assert not attempts[0][1], "the flood held the listener"
        assert attempts[-1][1] and attempts[-1][0] < 2 * LOGIN_DEADLINE_S, attempts
    finally:
        flood.close()
