"""Reports to the management service, against an HTTPS server with a certificate authority of its own."""

import json
import queue
import ssl
import subprocess
import threading
from http.server import BaseHTTPRequestHandler, HTTPServer

import pytest
from harness import PATIENCE
from monitor_pipes import send_command

PATH = "/opt/viewer/viewer"


def make_certificate(folder, name):
    key, certificate = folder / f"{name}.key", folder / f"{name}.pem"
    command = ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-subj", f"/CN={name}"]
    subprocess.run([*command, "-addext", f"subjectAltName=DNS:{name}", "-keyout", key, "-out", certificate], check=True)
    return certificate, key


class Service(HTTPServer):
    """Holds each request until the test says how to answer it."""

    class Handler(BaseHTTPRequestHandler):
        def do_POST(self):
            alerts = json.loads(self.rfile.read(int(self.headers["Content-Length"])).decode("utf-8"))
            self.server.requests.put((self.requestline, self.headers, alerts))
            self.wfile.write(f"HTTP/1.1 {self.server.statuses.get()} Whatever\r\nContent-".encode())
            self.wfile.write(b"Length: 0\r\n\r\n")  # in a TLS record of its own

    def __init__(self, certificate, key):
        super().__init__(("127.0.0.1", 0), self.Handler)
        self.requests, self.statuses, self.names = queue.Queue(), queue.Queue(), set()
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        context.sni_callback = lambda _, name, __: self.names.add(name)
        self.socket = context.wrap_socket(self.socket, server_side=True)
        threading.Thread(target=self.serve_forever, daemon=True).start()

    def next_batch(self):
        self.request_line, self.headers, alerts = self.requests.get(timeout=PATIENCE)
        return alerts


def start_reporting(monitor, name="localhost", trusted=True):
    certificate, key = make_certificate(monitor.folder, name)
    service = Service(certificate, key)
    monitor.setup["Manager"] = {"Host": "localhost", "Port": service.server_port, "CAFile": certificate if trusted else ""}
    monitor.start()
    return service


def raise_stops(monitor, count, actor="manual"):
    send_command("install", PATH, monitor.run_dir, pid=0)
    for _ in range(count):
        send_command(f"stop ({actor})", PATH, monitor.run_dir, pid=0)


def unscramble(letters):
    key, *data = [(ord(high) - ord("a")) * 16 + ord(low) - ord("k") for high, low in zip(letters[::2], letters[1::2])]
    return bytes(byte ^ (key + 7 * index) % 251 for index, byte in enumerate(data)).decode()


def test_batches_follow_the_answers(idle_monitor):
    monitor = idle_monitor
    service = start_reporting(monitor)
    codes = lambda: [alert["code"] for alert in service.next_batch()]

    raise_stops(monitor, 1)
    [alert] = service.next_batch()
    assert (service.request_line, service.headers["Accept-Version"]) == ("POST /put.awp HTTP/1.1", "1.0")
    assert service.names == {"localhost"} and len(alert.pop("date")) == len("2024-03-01 14:05:09.250")
    assert alert == {"type": "event", "id_app": 2**32 - 2, "id_brand": 3, "app_arch": "x64", "version": "5.5.3.0", "code": 1001}

    raise_stops(monitor, 15, "system")
    service.statuses.put(200)
    assert codes() == [1012] * 11
    service.statuses.put(500)
    assert codes() == [1012] * 4
    send_command("start", PATH, monitor.run_dir, pid=0)
    monitor.wait_for_journal("application life signal")
    service.statuses.put(402)
    assert codes() == [1000]
    service.statuses.put(204)
    assert codes() == [1]
    service.statuses.put(402)
    [daily] = service.next_batch()
    assert (daily["type"], unscramble(daily["machine_information"]["p1"])) == ("cyclic", "/opt/viewer/")
    raise_stops(monitor, 1, "cloud")
    service.statuses.put(402)

    assert codes() == [1014]  # and nothing that was postponed
    assert [line[-3:] for line in monitor.journal() if "manager request error code" in line] == ["500", "402", "402", "402"]
    monitor.stop()  # with this request unanswered


@pytest.mark.parametrize("fault", ["wrong name", "unknown authority", "refused"])
def test_service_that_cannot_be_trusted_or_reached_is_journalled(idle_monitor, fault):
    service = start_reporting(idle_monitor, "elsewhere" if fault == "wrong name" else "localhost", fault != "unknown authority")
    if fault == "refused":
        service.shutdown()
        service.server_close()
    raise_stops(idle_monitor, 2)
    idle_monitor.wait_for_journal("-> manager connection error")
    idle_monitor.stop()
    assert service.requests.empty() and idle_monitor.journal().count("-> manager connection error") == 1
