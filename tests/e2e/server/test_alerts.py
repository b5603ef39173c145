"""Alerts of the real server against real peers that are down when the alert fires: mail, FTP, HTTP and TCP notifications,
and receiving centres that take their events by mail, as XML or in SIA frames."""

import http.server
import re
import select
import socket
import struct
import subprocess
import sys
import threading
import time

import pytest
from harness import PATIENCE, PEERS_DIR, free_port, is_listening, popen, wait_until
from native_client import Client
from server_fixture import PASSWORD, USER, read_journal

class TcpReceiver(threading.Thread):
    """Takes connections on its port and keeps what each one brought. The first `unread` connections it closes once their
    bytes have come, without reading them, as a receiver that is shutting down does."""

    def __init__(self, port, unread=0):
        super().__init__(daemon=True)
        self.listener = socket.create_server(("127.0.0.1", port))
        self.texts, self.unread = [], unread
        self.start()

    def run(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            with connection:
                connection.settimeout(PATIENCE)
                if self.unread:
                    self.unread -= 1
                    select.select([connection], [], [], PATIENCE)
                    continue
                text = b""
                while chunk := connection.recv(4096):
                    text += chunk
                self.texts.append(text)

    def stop(self):
        self.listener.close()


class HttpReceiver(http.server.ThreadingHTTPServer):
    """Answers every request with its status, `delay` seconds after it came, and keeps the targets. With `body` "huge" it
    announces 100 MB and sends them until the client hangs up; with "endless" it starts a chunked body that never ends; any
    other body is sent as it stands."""

    def __init__(self, port, status=200, delay=0, body=None):
        self.status, self.targets, self.hung_up = status, [], threading.Event()

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1" if body else "HTTP/1.0"

            def do_GET(handler):
                self.targets.append(handler.path)
                time.sleep(delay)
                try:
                    handler.send_response(self.status)
                    if body == "huge":
                        handler.send_header("Content-Length", str(100 * 1024 * 1024))
                    elif body == "endless":
                        handler.send_header("Transfer-Encoding", "chunked")
                    else:
                        handler.send_header("Content-Length", str(len(body or b"")))
                    handler.end_headers()
                    if body == "huge":
                        for _ in range(100):
                            handler.wfile.write(b"x" * 1024 * 1024)
                    elif body == "endless":
                        handler.wfile.write(b"10\r\n0123456789abcdef\r\n")
                        handler.wfile.flush()
                        while handler.connection.recv(1):
                            pass
                    elif body:
                        handler.wfile.write(body)
                except OSError:
                    pass  # the client gave up waiting, or hung up
                self.hung_up.set()
                handler.close_connection = True

            def log_message(handler, *arguments):
                pass

        super().__init__(("127.0.0.1", port), Handler)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def stop(self):
        self.shutdown()
        self.server_close()


class MailReceiver:
    """tests/peers/smtp_server.py."""

    def __init__(self, port, root, *options):
        self.root = root
        self.process = popen([sys.executable, PEERS_DIR / "smtp_server.py", str(port), str(root), *options])
        wait_until(lambda: is_listening(port), "the mail server")

    def release(self):
        """Lets a server started with --hold answer the mails that it holds."""
        (self.root / "release").touch()

    def subjects(self):
        return [(folder / "subject").read_text() for folder in sorted(self.root.iterdir()) if folder.name.isdigit()]

    def stop(self):
        self.process.terminate()
        self.process.wait()


class FtpReceiver:
    """tests/peers/ftp_server.py."""

    def __init__(self, port, root, *options):
        self.root = root
        self.process = popen([sys.executable, PEERS_DIR / "ftp_server.py", str(port), str(root), *options],
                                        stderr=subprocess.DEVNULL)
        wait_until(lambda: is_listening(port), "the FTP server")

    def stop(self):
        self.process.terminate()
        self.process.wait()


@pytest.fixture
def peers():
    started = []
    yield started
    for peer in started:
        peer.stop()


def logged(server, text):
    """Whether the diagnostic log holds the text, whose apostrophes it may have escaped."""
    return re.search(re.escape(text).replace("'", "(?:'|&#39;)"), server.log()) is not None


def mails_taken(server):
    """The mails whose end the server saw accepted, by the reply that its sending thread logged after the final ".": a stop
    before that would keep the mail and journal it as unsent."""
    lines = re.findall(r"\[(\d+)\]</td><td class=center>\w+</td><td class=center>mail</td><td><code>(.*?)</code>", server.log())
    last, taken = {}, 0
    for thread, line in lines:
        taken += last.get(thread) == "." and line.startswith("2")
        last[thread] = line
    return taken


def pulse(client, switch):
    """A rising edge of the virtual input, which the server reads only once it has seen it low."""
    low, high = (struct.pack("<2iq", 0, 1, state) for state in (0, 1))
    client.call(14, switch, low)
    wait_until(lambda: client.call(24, switch).data == low, "the low switch")
    client.call(14, switch, high)
    wait_until(lambda: client.call(24, switch).data == high, "the high switch")


def start_with_alerts(server, ports, *cameras):
    server.configure(*cameras, switch=True, alerts=ports)
    server.start()
    client = Client(server.native_port, USER, PASSWORD)
    return client, next(record.guid for record in client.rights() if "switch" in record.name)


@pytest.mark.parametrize("body", ["huge", "endless"])
def test_a_target_is_answered_by_its_status_line_whatever_body_follows(server, peers, body):
    web = HttpReceiver(free_port(), body=body)
    peers.append(web)
    client, switch = start_with_alerts(server, {"http-notify": web.server_address[1]})
    pulse(client, switch)
    wait_until(web.hung_up.is_set, "the end of the first answer")
    pulse(client, switch)
    wait_until(lambda: len(web.targets) == 2, "the second edge")
    # Each answer is said once its status line is read; a stop before that would cut the second request short.
    wait_until(lambda: server.log().replace("&#39;", "'").count("read http response '200'") == 2, "the second answer")
    server.stop()
    assert web.targets == ["/relay?on=1"] * 2
    assert not logged(server, "sent twice") and not logged(server, "'relay' tried again") and not logged(server, "unsent")
    assert [record for record in read_journal(server.data_dir / "system.log") if record[0] == "ALERT"] == []


def test_alerts_reach_peers_that_were_down_when_they_fired(server, peers, tmp_path):
    ports = {"tcp-notify": free_port(), "http-notify": free_port(), "mail-alert": free_port()}
    client, switch = start_with_alerts(server, ports)
    pulse(client, switch)
    # The mail sender sends nothing in its first 10 s.
    for alert in ("siren", "relay", "Intrusion"):
        wait_until(lambda: logged(server, f"'{alert}' tried again"), f"a second attempt for {alert}")

    (tmp_path / "mails").mkdir()
    tcp, web = TcpReceiver(ports["tcp-notify"]), HttpReceiver(ports["http-notify"])
    mail = MailReceiver(ports["mail-alert"], tmp_path / "mails")
    peers.extend((tcp, web, mail))
    wait_until(lambda: tcp.texts and web.targets and mail.subjects(), "the alerts")

    # A second edge, once it has arrived, shows that the first one arrived once.
    pulse(client, switch)
    wait_until(lambda: len(tcp.texts) == 2 and len(web.targets) == 2 and len(mail.subjects()) == 2, "the second alerts")
    wait_until(lambda: mails_taken(server) == 2, "the reply to the second mail")
    assert tcp.texts == [b"ALARM", b"ALARM"]
    assert web.targets == ["/relay?on=1", "/relay?on=1"]
    assert mail.subjects() == ["Intrusion", "Intrusion"]
    server.stop()
    assert [record for record in read_journal(server.data_dir / "system.log") if record[0] == "ALERT"] == []


def test_a_tcp_receiver_that_closes_with_the_notification_unread_gets_it_again(server, peers):
    """Closing with bytes unread ends the connection with a reset: the receiver has not taken the edge, which is sent again."""
    tcp = TcpReceiver(free_port(), unread=1)
    peers.append(tcp)
    client, switch = start_with_alerts(server, {"tcp-notify": tcp.listener.getsockname()[1]})
    pulse(client, switch)
    wait_until(lambda: tcp.texts, "the edge sent again")
    server.stop()
    assert tcp.texts == [b"ALARM"]
    assert logged(server, "reset by the peer") and logged(server, "'siren' tried again")
    assert [record for record in read_journal(server.data_dir / "system.log") if record[0] == "ALERT"] == []


def test_a_mail_server_that_takes_its_time_over_each_reply_gets_the_mail_once(server, peers, tmp_path):
    """The mail server gives each reply, its greeting among them, 4 s late, as one that pauses before it greets."""
    (tmp_path / "mails").mkdir()
    port = free_port()
    mail = MailReceiver(port, tmp_path / "mails", "--slow", "4")
    peers.append(mail)
    client, switch = start_with_alerts(server, {"mail-alert": port})
    pulse(client, switch)
    wait_until(lambda: mails_taken(server) == 1 or logged(server, "'Intrusion' tried again"), "the end of the first attempt")
    server.stop()
    assert mail.subjects() == ["Intrusion"]
    assert not logged(server, "'Intrusion' tried again") and not logged(server, "unsent")
    assert [record for record in read_journal(server.data_dir / "system.log") if record[0] == "ALERT"] == []


@pytest.mark.parametrize("absence", ["away", "silent"])
def test_a_mail_centre_gets_each_event_once_and_in_order_when_its_server_is_back(server, peers, tmp_path, absence):
    """The centre's mail server is away, or takes connections and never greets, while the switch rises and falls. A silent
    server holds the attempt for minutes, until it answers or goes."""
    port = free_port()
    silent = socket.create_server(("127.0.0.1", port)) if absence == "silent" else None
    server.configure(switch=True, alerts={"mail-centre": port})
    server.write_setup(more="[IMMIX]\nMailDomain=centre.test\n")
    server.start()
    client = Client(server.native_port, USER, PASSWORD)
    switch = next(record.guid for record in client.rights() if "switch" in record.name)
    pulse(client, switch)
    client.call(14, switch, struct.pack("<2iq", 0, 1, 0))
    if silent:
        silent.settimeout(PATIENCE)
        held, _ = silent.accept()
        held.close()
        silent.close()
    else:
        wait_until(lambda: len(re.findall("'BA 1' tried again", server.log().replace("&#39;", "'"))) >= 3, "three attempts")
    mails = tmp_path / "mails"
    mails.mkdir()
    peers.append(MailReceiver(port, mails))
    folders = lambda: sorted((folder for folder in mails.iterdir() if folder.name.isdigit()), key=lambda folder: int(folder.name))
    wait_until(lambda: len(folders()) == 2, "both events")
    wait_until(lambda: len(re.findall(r">immix</td><td><code>sended<", server.log())) == 2, "the end of the second mail")
    server.stop()
    assert [(folder / "envelope").read_text() for folder in folders()] == ["<> S77.A1@centre.test"] * 2
    assert [re.search("<EventType>(.*?)</EventType>", (folder / "text").read_text())[1] for folder in folders()] == ["BA", "BR"]
    assert not logged(server, "dropped")
    assert [record for record in read_journal(server.data_dir / "system.log") if record[0] == "ALERT"] == []


class Centre(threading.Thread):
    """A receiving centre that takes its events as XML over TCP (each message behind its length in four hex digits) or in SIA
    DC-09 frames (each up to its CR), keeps what each message carried in the order they came (the code for XML, the sequence
    number and the data for SIA), and acknowledges it `delay` seconds later; it refuses the first `refusals` messages."""

    def __init__(self, port, kind, delay=0, refusals=0):
        super().__init__(daemon=True)
        self.listener = socket.create_server(("127.0.0.1", port))
        self.kind, self.delay, self.refusals = kind, delay, refusals
        self.events, self.ended = [], []  # the connections that the server ended once answered
        self.start()

    def run(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.answer, args=(connection,), daemon=True).start()

    def whole(self, message):
        if self.kind == "sia":
            return b"\r" in message
        return len(message) >= 4 and len(message) >= 4 + int(message[:4], 16)

    def answer(self, connection):
        with connection:
            connection.settimeout(PATIENCE)
            message = b""
            while not self.whole(message):
                if not (chunk := connection.recv(65536)):
                    return
                message += chunk
            pattern = rb'"SIA-DCS"(\d{4})L0#7C9\[#7C9\|N(.*?)\]' if self.kind == "sia" else rb"<code>(.*?)</code>"
            found = re.search(pattern, message)
            self.events.append(found.groups() if found else message)
            accepted = len(self.events) > self.refusals
            time.sleep(self.delay)
            if self.kind == "sia":
                word = b'"ACK"' if accepted else b'"NAK"'
                body = word + (found[1] if found else b"0000") + b"L0#7C9[]"
                answer = b"\n0000%04X" % len(body) + body + b"\r"
            else:
                body = b"<ack>1</ack>" if accepted else b"<ack>0</ack>"
                answer = b"%04X" % len(body) + body
            try:
                connection.sendall(answer)
                if not connection.recv(1):
                    self.ended.append(found)
            except OSError:
                pass

    def stop(self):
        self.listener.close()


@pytest.mark.parametrize("absence", ["away", "silent", "slow", "refusing"])
@pytest.mark.parametrize("kind", ["xml", "sia"])
def test_a_centre_gets_each_event_once_and_in_order_when_it_is_back(server, peers, kind, absence):
    """The centre is away, or takes connections and never answers, while the switch rises and falls; or it answers every
    message 12 s late, past the server's 10 s, or refuses the first two."""
    port = free_port()
    silent = socket.create_server(("127.0.0.1", port)) if absence == "silent" else None
    if absence in ("slow", "refusing"):
        peers.append(Centre(port, kind, delay=12 * (absence == "slow"), refusals=2 * (absence == "refusing")))
    server.configure(switch=True, alerts={f"{kind}-centre": port})
    server.start()
    client = Client(server.native_port, USER, PASSWORD)
    switch = next(record.guid for record in client.rights() if "switch" in record.name)
    pulse(client, switch)
    client.call(14, switch, struct.pack("<2iq", 0, 1, 0))
    if absence in ("away", "silent"):
        wait_until(lambda: len(re.findall("'BA 1' tried again", server.log().replace("&#39;", "'"))) >= 3, "three attempts")
        if silent:
            silent.close()
        peers.append(Centre(port, kind))
    centre = peers[-1]

    # Each attempt at an SIA event keeps its sequence number; an XML message has an id of its own.
    last = (b"0002", b"BR1") if kind == "sia" else (b"BR",)
    wait_until(lambda: last in centre.events, "both events", limit=2 * PATIENCE)
    # The server ends a connection once its event is settled; a late answer is heard once the next attempt has timed out.
    if absence == "slow":
        wait_until(lambda: logged(server, "late acknowledgement of event 'BR 1'"), "the late answer to the last event")
    else:
        wait_until(lambda: len(centre.ended) == len(centre.events), "the end of the last exchange")
    server.stop()
    distinct = [event for at, event in enumerate(centre.events) if event not in centre.events[:at]]
    assert distinct == ([(b"0001", b"BA1"), (b"0002", b"BR1")] if kind == "sia" else [(b"BA",), (b"BR",)])
    # Sent again once after each silence of 10 s, or after each refusal.
    assert len(centre.events) == (2 if absence in ("away", "silent") else 4)
    assert not logged(server, "dropped")
    assert [record for record in read_journal(server.data_dir / "system.log") if record[0] == "ALERT"] == []


def test_the_events_that_a_centre_away_over_a_stop_never_got_are_journaled_and_not_sent_after_the_start(server, peers):
    port = free_port()
    server.configure(switch=True, alerts={"sia-centre": port})
    server.start()
    client = Client(server.native_port, USER, PASSWORD)
    switch = next(record.guid for record in client.rights() if "switch" in record.name)
    pulse(client, switch)
    low = struct.pack("<2iq", 0, 1, 0)
    client.call(14, switch, low)
    wait_until(lambda: client.call(24, switch).data == low, "the low switch")
    # The automaton's cycle of 10 ms has long seen it fall by the third attempt.
    wait_until(lambda: len(re.findall("'BA 1' tried again", server.log().replace("&#39;", "'"))) >= 2, "three attempts")
    server.stop()
    unsent = "Alerts not delivered, stopped (alarm centre) : 2 : BA 1 (1), BR 1 (1)"
    assert server.journal("ALERT") == [unsent]

    centre = Centre(port, "sia")
    peers.append(centre)
    server.start()
    client = Client(server.native_port, USER, PASSWORD)
    pulse(client, switch)
    wait_until(lambda: len(centre.ended) == 1, "the event of the new start")
    server.stop()
    assert centre.events == [(b"0001", b"BA1")]
    assert server.journal("ALERT") == [unsent]


def test_a_refusal_is_not_asked_again_and_is_journaled(server, peers):
    web = HttpReceiver(free_port(), status=404)
    peers.append(web)
    client, switch = start_with_alerts(server, {"http-notify": web.server_address[1]})
    pulse(client, switch)
    wait_until(lambda: logged(server, "'relay' dropped : refused"), "the refusal")
    server.stop()
    assert web.targets == ["/relay?on=1"]
    assert [record for record in read_journal(server.data_dir / "system.log") if record[0] == "ALERT"] == [
        ("ALERT", "HTTP", "LOST", f"Alert not delivered (HTTP) : relay -> 127.0.0.1:{web.server_address[1]} : refused (HTTP 404)")]


def test_an_ftp_alert_is_uploaded_once_its_server_is_back(server, cameras, peers, tmp_path):
    port = free_port()
    client, switch = start_with_alerts(server, {"ftp-alert": port}, cameras.mjpeg())
    server.wait_for_picture(server.guids()[0])
    pulse(client, switch)
    wait_until(lambda: logged(server, "'archive' tried again"), "a second attempt")

    (tmp_path / "ftp").mkdir()
    peers.append(FtpReceiver(port, tmp_path / "ftp"))
    wait_until(lambda: re.search(r">ftp</td><td><code>disconnect<", server.log()), "the end of the upload")
    server.stop()
    uploaded = sorted(path.name for path in (tmp_path / "ftp").iterdir())
    assert uploaded[0] == "alarm_1.jpg"
    assert len(re.findall("put file (?:\"|&quot;)", server.log())) == len(uploaded)


def test_an_ftp_clip_that_the_storage_refused_is_uploaded_once_it_takes_writes(server, cameras, peers, tmp_path):
    """The clip is written in the storage folder before the FTP server is called, and the folder refuses writes when the event
    ends, as a full disk or one turned read-only does: the event waits, said once, and its clip goes once the folder takes writes."""
    from test_storage_faults import start_on_switchable_folder

    port = free_port()
    (tmp_path / "ftp").mkdir()
    peers.append(FtpReceiver(port, tmp_path / "ftp"))
    server.configure(cameras.mjpeg(), switch=True, alerts={"ftp-alert": port}, ftp_clip=True)
    (camera,), _, read_only = start_on_switchable_folder(server, tmp_path)
    client = Client(server.native_port, USER, PASSWORD)
    switch = next(record.guid for record in client.rights() if "switch" in record.name)
    server.wait_for_picture(camera)
    read_only.touch()
    pulse(client, switch)
    wait_until(lambda: "error make avi file" in server.log(), "a clip that the folder refused")
    read_only.unlink()
    wait_until(lambda: re.search(r">ftp</td><td><code>disconnect<", server.log()), "the end of the upload")
    server.stop()
    assert [path.name for path in (tmp_path / "ftp").iterdir()] == ["alarm_1.avi"]
    assert server.log().count("cannot write the clip of its event in") == 1
    assert [record for record in read_journal(server.data_dir / "system.log") if record[0] == "ALERT"] == []


def test_an_ftp_server_that_takes_its_time_over_the_login_gets_the_alert_once(server, cameras, peers, tmp_path):
    """The FTP server gives its greeting and its replies to the user and the password 11 s late each, as one that looks up
    its client before it greets: every reply comes within the client's patience, the login as a whole takes longer."""
    port = free_port()
    (tmp_path / "ftp").mkdir()
    peers.append(FtpReceiver(port, tmp_path / "ftp", "--slow-login", "11"))
    client, switch = start_with_alerts(server, {"ftp-alert": port}, cameras.mjpeg())
    server.wait_for_picture(server.guids()[0])
    pulse(client, switch)
    wait_until(lambda: re.search(r">ftp</td><td><code>disconnect<", server.log()) or logged(server, "'archive' tried again"),
               "the end of the first attempt", limit=2 * PATIENCE)
    server.stop()
    uploaded = sorted(path.name for path in (tmp_path / "ftp").iterdir())
    assert uploaded and uploaded[0] == "alarm_1.jpg"
    assert not logged(server, "'archive' tried again") and not logged(server, "timed out")
    assert [record for record in read_journal(server.data_dir / "system.log") if record[0] == "ALERT"] == []


def test_peers_that_refuse_or_answer_late_hold_up_no_other_channel(server, cameras, peers, tmp_path):
    """The HTTP target answers after 6 s, the mail server keeps its reply to the end of each mail, the FTP server refuses every
    picture, and meanwhile the TCP receiver gets each edge."""
    (tmp_path / "mails").mkdir()
    (tmp_path / "ftp").mkdir()
    ports = {"tcp-notify": free_port(), "http-notify": free_port(), "mail-alert": free_port(), "ftp-alert": free_port()}
    tcp, web = TcpReceiver(ports["tcp-notify"]), HttpReceiver(ports["http-notify"], delay=6)
    mail = MailReceiver(ports["mail-alert"], tmp_path / "mails", "--hold")
    ftp = FtpReceiver(ports["ftp-alert"], tmp_path / "ftp", "--refuse", "*")
    peers.extend((tcp, web, mail, ftp))
    client, switch = start_with_alerts(server, ports, cameras.mjpeg())
    server.wait_for_picture(server.guids()[0])

    pulse(client, switch)
    wait_until(lambda: len(tcp.texts) == 1 and web.targets and (tmp_path / "mails" / "1").exists(), "the first alerts")
    pulse(client, switch)
    wait_until(lambda: len(tcp.texts) == 2, "the second TCP edge, while the mail and the HTTP request wait")

    wait_until(lambda: logged(server, "'archive' dropped : refused"), "the refused FTP event")
    wait_until(lambda: len(re.findall("'relay' sent twice, counted as delivered", server.log().replace("&#39;", "'"))) == 2,
               "both HTTP edges")
    mail.release()
    wait_until(lambda: len(mail.subjects()) == 2 and mails_taken(server) == 2, "the second mail")
    server.stop()
    assert web.targets == ["/relay?on=1"] * 4
    assert mail.subjects() == ["Intrusion", "Intrusion"]
    assert not logged(server, "'Intrusion' tried again")
    assert not list((tmp_path / "ftp").iterdir())
    journal = [record for record in read_journal(server.data_dir / "system.log") if record[0] == "ALERT"]
    assert journal and set(journal) == {
        ("ALERT", "FTP", "LOST", f"Alert not delivered (FTP) : archive -> 127.0.0.1:{ports['ftp-alert']} : refused")}


SMS_TARGET = "/HttpSend/HttpSend.php?Login=site&Psw=p%40ss%20word&Signature=Site&DestNum=%2b33600000001&Message=Door%20open"


def sms_answers(server):
    """The gateway's answers that the SMS sender read: a stop before an answer would keep its SMS and journal it as unsent."""
    return len(re.findall(r"<td class=center>sms</td><td><code>HTTP/", server.log()))


def start_with_sms(server, port):
    server.write_setup(more=f"[SMS]\nHost3=127.0.0.1\nPort3={port}\n")
    server.configure(switch=True, sms=True)
    server.start()
    client = Client(server.native_port, USER, PASSWORD)
    return client, next(record.guid for record in client.rights() if "switch" in record.name)


def test_an_sms_reaches_a_gateway_that_was_down_when_it_fired_once(server, peers):
    port = free_port()
    client, switch = start_with_sms(server, port)
    pulse(client, switch)
    # The SMS sender sends nothing in its first 10 s.
    wait_until(lambda: logged(server, "'Intrusion' tried again"), "a second attempt")
    gateway = HttpReceiver(port, body=b"Ok")
    peers.append(gateway)
    wait_until(lambda: gateway.targets, "the SMS")
    pulse(client, switch)
    wait_until(lambda: len(gateway.targets) == 2, "the second SMS")
    wait_until(lambda: sms_answers(server) == 2, "the answer to the second SMS")
    server.stop()
    assert gateway.targets == [SMS_TARGET] * 2
    assert not logged(server, "unsent") and not logged(server, "dropped")
    assert server.journal("ALERT") == []


@pytest.mark.parametrize("status, body, reason", [(500, b"", "refused (HTTP 500)"), (200, b"Refused", "refused")])
def test_an_sms_that_its_gateway_refuses_is_not_asked_again_and_is_journaled(server, peers, status, body, reason):
    gateway = HttpReceiver(free_port(), status=status, body=body)
    peers.append(gateway)
    client, switch = start_with_sms(server, gateway.server_address[1])
    pulse(client, switch)
    wait_until(lambda: logged(server, "'Intrusion' dropped"), "the refusal")
    server.stop()
    assert gateway.targets == [SMS_TARGET]
    assert server.journal("ALERT") == [f"Alert not delivered (SMS) : Intrusion -> +33600000001 : {reason}"]


def test_each_alert_of_an_edge_that_comes_just_before_a_stop_is_journaled_as_unsent(server, cameras):
    """The stop follows the edge at once, before the automaton has carried it through the gates of the mail, SMS and FTP
    alerts in its next cycles; none of the peers is there."""
    ports = {"tcp-notify": free_port(), "http-notify": free_port(), "mail-alert": free_port(), "ftp-alert": free_port()}
    server.write_setup(more=f"[SMS]\nHost3=127.0.0.1\nPort3={free_port()}\n")
    server.configure(cameras.mjpeg(), switch=True, alerts=ports, sms=True)
    server.start()
    server.wait_for_picture(server.guids()[0])
    client = Client(server.native_port, USER, PASSWORD)
    pulse(client, next(record.guid for record in client.rights() if "switch" in record.name))
    server.stop()
    assert server.journal("ALERT") == [f"Alerts not delivered, stopped ({channel}) : 1 : {alert} (1)" for channel, alert in (
        ("FTP", "archive"), ("TCP", "siren"), ("HTTP", "relay"), ("mail", "Intrusion"), ("SMS", "Intrusion"))]


def test_alerts_and_a_camera_named_by_host_names_that_resolve_late_get_through_once_they_resolve(server, cameras, peers, tmp_path):
    """The server runs with an /etc/hosts of the test's own, which names nobody at first, and no other source of names."""
    hosts, sources = tmp_path / "hosts", tmp_path / "nsswitch.conf"
    hosts.write_text("127.0.0.1 localhost\n")
    sources.write_text("hosts: files\n")
    own_names = ["unshare", "-rm", "sh", "-c",
                 'mount --bind "$0" /etc/hosts && mount --bind "$1" /etc/nsswitch.conf && shift && exec "$@"', hosts, sources]
    ports = {"tcp-notify": free_port(), "http-notify": free_port(), "ftp-alert": free_port()}
    sms_port = free_port()
    named = cameras.mjpeg()
    server.write_setup(more=f"[SMS]\nHost3=gateway.site.test\nPort3={sms_port}\n")
    server.configure(cameras.mjpeg(), named.url.replace("127.0.0.1", "camera.site.test"), switch=True, alerts=ports, sms=True,
                     alert_host="peers.site.test")
    server.start(wrapper=own_names)
    first, second = server.guids()
    server.wait_for_picture(first)
    client = Client(server.native_port, USER, PASSWORD)
    pulse(client, next(record.guid for record in client.rights() if "switch" in record.name))
    for alert in ("siren", "relay", "archive", "Intrusion"):
        wait_until(lambda: logged(server, f"'{alert}' tried again"), f"a second attempt for {alert}")

    (tmp_path / "ftp").mkdir()
    tcp, web, ftp = TcpReceiver(ports["tcp-notify"]), HttpReceiver(ports["http-notify"]), FtpReceiver(ports["ftp-alert"], tmp_path / "ftp")
    gateway = HttpReceiver(sms_port, body=b"Ok")
    peers.extend((tcp, web, ftp, gateway))
    hosts.write_text("127.0.0.1 localhost peers.site.test gateway.site.test camera.site.test\n")
    wait_until(lambda: tcp.texts and web.targets and gateway.targets, "the alerts")
    wait_until(lambda: re.search(r">ftp</td><td><code>disconnect<", server.log()), "the end of the upload")
    wait_until(lambda: sms_answers(server) == 1, "the gateway's answer")
    server.wait_for_picture(second)
    server.stop()
    assert (tcp.texts, web.targets, gateway.targets) == ([b"ALARM"], ["/relay?on=1"], [SMS_TARGET])
    assert sorted(path.name for path in (tmp_path / "ftp").iterdir())[0] == "alarm_1.jpg"
    assert server.journal("ALERT") == []
    assert server.log().count("receives nothing : unknown host name") == 1
