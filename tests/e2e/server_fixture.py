"""The real `tovuserver`, run with no display from a folder of its own, and simulated cameras for it.

    def test_something(server, cameras):
        server.configure(cameras.rtsp(), continuous=True)
        server.start()
        server.wait_for_picture(server.guids()[0])

At the end, a server that still runs must stop cleanly, and no log may hold a password.
"""

import base64
import http.client
import http.server
import itertools
import os
import re
import select
import shutil
import socket
import struct
import subprocess
import threading
import urllib.parse
from collections import namedtuple
from pathlib import Path

import pytest
from harness import BIN_DIR, PATIENCE, PEERS_DIR, free_port, is_listening, popen, stop_in_order, wait_until
from store_reader import RecordFile

USER, PASSWORD = "ann", "open-sesame-42"
FILETIME_OF_1970 = 116_444_736_000_000_000

Answer = namedtuple("Answer", "status headers body")
Bubble = namedtuple("Bubble", "timestamp time is_key payload")
JOURNAL_SLOT_SIZE = 288


def read_journal(path):
    """(category, sub-category, qualifier, comment) of each record of an event journal, docs/formats/event-journal.md."""
    data = path.read_bytes()
    texts = lambda slot, start, size: slot[start:start + size].split(b"\0")[0].decode("cp1252")  # noqa: E731
    records = []
    for start in range(8, len(data) - JOURNAL_SLOT_SIZE + 1, JOURNAL_SLOT_SIZE):
        slot = data[start:start + JOURNAL_SLOT_SIZE]
        if struct.unpack_from("<H", slot)[0] == 1:
            comment = texts(slot, 128, 80)
            if len(comment) == 80:  # it runs on into the slot's last 80 bytes
                comment += texts(slot, 208, 80)
            records.append((texts(slot, 48, 16), texts(slot, 64, 16), texts(slot, 80, 16), comment))
    return records


def parse_bubble(record):
    timestamp, time = struct.unpack_from("<qQ", record, 40)
    return Bubble(timestamp, time, bool(record[76] & 1), record[128:])


class RtspCamera:
    """tests/peers/rtsp_camera.py; the options are that script's. It can be stopped, and started again on the same port."""

    def __init__(self, folder, options):
        self.port = free_port()
        self.url = f"rtsp://127.0.0.1:{self.port}/live"
        self.log = folder / f"camera-{self.port}.log"
        self.command = ["/usr/bin/python3", "-B", "-u", PEERS_DIR / "rtsp_camera.py", "--port", self.port, *options]
        self.start()

    def start(self):
        """In a process group of its own, since a test may stop it (see Server.launch)."""
        with self.log.open("w") as log:
            self.process = popen(list(map(str, self.command)), stdout=log, stdin=subprocess.DEVNULL, process_group=0)
        wait_until(lambda: "port" in self.log.read_text(), "the camera")

    def stop(self):
        self.process.kill()
        self.process.wait()


class VendorCamera:
    """tests/peers/vendor_camera.py, serving each device (name to row) on a port of its own."""

    def __init__(self, folder, devices, options=()):
        self.log = folder / f"vendor-camera-{len(list(folder.glob('vendor-camera-*')))}.log"
        command = ["/usr/bin/python3", "-B", "-u", PEERS_DIR / "vendor_camera.py", *options]
        for name, row in devices.items():
            command += ["--device", f"{name}={row}"]
        with self.log.open("w") as log:
            self.process = popen(list(map(str, command)), stdout=log, stdin=subprocess.PIPE, text=True)
        wait_until(lambda: "ready\n" in self.log.read_text() or self.process.poll() is not None, "the vendor camera")
        self.ports = {m[0]: int(m[1]) for m in re.findall(r"^device (\S+) port (\d+)$", self.log.read_text(), re.M)}
        self.raw_ports = {(m[0], m[1]): int(m[2]) for m in re.findall(r"^device (\S+) raw (\S+) (\d+)$", self.log.read_text(), re.M)}

    def command(self, device, line):
        """Switches a device to a bad reply, or back with "normal"."""
        self.process.stdin.write(f"{device} {line}\n")
        self.process.stdin.flush()

    def requests(self, device):
        """What the device was asked, as "GET /path?query"."""
        prefix = device + " "
        return [line[len(prefix):] for line in self.log.read_text().splitlines() if line.startswith(prefix) and " mode " not in line]

    def stop(self):
        self.process.kill()
        self.process.wait()


class MjpegCamera(http.server.ThreadingHTTPServer):
    """Sends the same picture ten times a second. It has the standard Huffman tables, the only ones that RTP carries."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            jpeg = self.server.jpeg
            try:
                self.wfile.write(b"HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=next\r\n\r\n")
                while not self.server.stopped.wait(0.1):
                    self.wfile.write(b"--next\r\nContent-Type: image/jpeg\r\nContent-Length: %d\r\n\r\n%b\r\n" % (len(jpeg), jpeg))
            except OSError:
                pass

    def __init__(self):
        super().__init__(("127.0.0.1", free_port()), self.Handler)
        self.url = f"http://127.0.0.1:{self.server_port}/video"
        self.jpeg = ffmpeg("-f", "lavfi", "-i", "testsrc2=s=320x240", "-frames", "1", "-pix_fmt", "yuvj420p", "-huffman", "0", "-f", "mjpeg", "-")
        self.stopped = threading.Event()
        threading.Thread(target=self.serve_forever).start()

    def stop(self):
        self.stopped.set()
        self.shutdown()
        self.server_close()


class Cameras:
    def __init__(self, folder):
        self.folder = folder
        self.all = []

    def rtsp(self, *options):
        self.all.append(RtspCamera(self.folder, options))
        return self.all[-1]

    def vendor(self, devices, *options):
        self.all.append(VendorCamera(self.folder, devices, options))
        return self.all[-1]

    def mjpeg(self):
        self.all.append(MjpegCamera())
        return self.all[-1]


def ffmpeg(*arguments, input=None):
    """Its standard output. Any complaint fails the test."""
    result = subprocess.run(["ffmpeg", "-nostdin", "-v", "error", *map(str, arguments)], input=input, capture_output=True, timeout=2 * PATIENCE)
    # Over UDP ffmpeg walks up from port 5000 to a free pair of ports and reports every one that another
    # process holds; such a line is its own retry, not a complaint about us.
    complaints = [line for line in result.stderr.splitlines() if not line.endswith(b"bind failed: Address already in use")]
    assert (result.returncode, complaints) == (0, [])
    return result.stdout


def blinking_corner_clip(path):
    """Two seconds of H.264 at 320 x 240: a white square of 80 x 60 blinks in the top left corner of a black picture."""
    blink = "drawbox=x=0:y=0:w=80:h=60:color=white:t=fill:enable='lt(mod(n,10),5)'"
    ffmpeg("-f", "lavfi", "-i", "color=black:s=320x240:r=25", "-vf", blink, "-frames:v", "50", "-c:v", "libx264", "-g", "10", "-bf", "0",
           "-pix_fmt", "yuv420p", "-f", "h264", path)
    return path


def find_passwords(logins, files):
    """The passwords, as they are typed or as Basic authentication sends them, in those files; the configuration may hold them."""
    secrets = [secret for user, password in logins for secret in (password.encode(), base64.b64encode(f"{user}:{password}".encode()))]
    files = [file for file in files if file.is_file() and not file.name.startswith("config")]
    return [(file.name, secret) for file in files for secret in secrets if secret in file.read_bytes()]


def frame_digests(*input_arguments, input=None):
    """The MD5 of each decoded picture."""
    lines = ffmpeg(*input_arguments, "-an", "-fps_mode", "passthrough", "-f", "framemd5", "-", input=input).decode().splitlines()
    return [line.split()[-1] for line in lines if not line.startswith("#")]


class Server:
    def __init__(self, folder):
        # The data folder, and Setup.ini, go by the program's own folder.
        self.folder = Path(folder)
        self.program_dir = self.folder / "program"
        self.program_dir.mkdir()
        for name in ("tovuserver", "make-site"):
            try:
                os.link(BIN_DIR / name, self.program_dir / name)
            except OSError:
                shutil.copy(BIN_DIR / name, self.program_dir)
        self.program = self.program_dir / "tovuserver"
        self.write_setup()
        self.storage = self.folder / "storage"
        self.http_port, self.rtsp_port, self.native_port = free_port(), free_port(), free_port()
        self.mobile_port = None
        self.vision_port = None
        self.notify_port = None
        self.environment = {name: value for name, value in os.environ.items() if "DISPLAY" not in name and name != "QT_QPA_PLATFORM"}
        for name in ("TOVU_DATA_HOME", "TOVU_RUN_DIR", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR"):
            (self.folder / name).mkdir(0o700)
            self.environment[name] = str(self.folder / name)
        self.process = None
        self.logins = {(USER, PASSWORD)}

    def write_setup(self, level=3, language="EN", more=""):
        (self.program_dir / "Setup.ini").write_text(f"[Debug]\nLevel={level}\n[Language]\nDefault={language}\n{more}")

    def configure(self, *cameras, continuous=False, decode=True, monitor=False, switch=False, ptz_selection=False, devices=(),
                  own_parameters=None, mobile=False, vision=False, limited=(), check=True, audio_in=False, second_streams=(),
                  io_follower=False, alerts=None, ftp_clip=False, tills=(), pulse=False, picture_folder=None, notify=False,
                  sms=False, alert_host=None):
        """A camera is a URL, or has one, and so is a second stream, which goes with the camera of its rank. A device is
        "0xTYPE[/codec]=[user:password@]host:port[,stream-port]", made by its driver. A limited user is (name, password, rights),
        rights as make-site takes them. With audio_in, each device whose model has a microphone records it too. With io_follower,
        a gate makes the first output of the first I/O module follow its first input. Alerts map make-site's alert options
        ("tcp-notify", "http-notify", "mail-alert", "ftp-alert", "mail-centre", "xml-centre", "sia-centre") to the ports of their peers;
        with ftp_clip, the FTP alert uploads one clip of its pictures. With sms, the SMS alert texts through the gateway that
        Setup.ini names; an alert_host names the peers of the alerts in place of 127.0.0.1. A till is
        "PROTOCOL:PORT" or "PROTOCOL:SERIAL-DEVICE", named "till 1", "till 2"... With pulse, a push button "bell" toggles the
        virtual output "chime". An FTP camera device takes its pictures from the local picture_folder. With notify, the TCP
        notification server listens, and its input "door" rises at DOOR. Answers make-site's exit status."""
        command = [self.program_dir / "make-site", "--storage", self.storage, "--user", f"{USER}:{PASSWORD}"]
        command += ["--http-port", self.http_port, "--rtsp-port", self.rtsp_port, "--native-port", self.native_port]
        self.mobile_port = (self.mobile_port or free_port()) if mobile else None
        if mobile:
            command += ["--mobile-port", self.mobile_port]
        self.vision_port = (self.vision_port or free_port()) if vision else None
        if vision:
            command += ["--vision-port", self.vision_port]
        self.notify_port = (self.notify_port or free_port()) if notify else None
        if notify:
            command += ["--notify-port", self.notify_port]
        for name, password, rights in limited:
            command += ["--limited-user", f"{name}:{password}:{rights}"]
            self.logins.add((name, password))
        command += ["--continuous"] * continuous + ["--no-decode"] * (not decode) + ["--monitor"] * monitor + ["--switch"] * switch
        command += ["--ptz-selection"] * ptz_selection + ["--audio-in"] * audio_in + ["--io-follower"] * io_follower
        command += ["--pulse"] * pulse + ["--picture-folder", picture_folder] * (picture_folder is not None)
        for camera, second in itertools.zip_longest(cameras, second_streams):
            url = urllib.parse.urlsplit(address := getattr(camera, "url", camera))
            command += ["--camera", address] + ["--second-stream", getattr(second, "url", second)] * bool(second)
            if url.password:
                self.logins.add((url.username, url.password))
        for device in devices:
            command += ["--device", device]
        for till in tills:
            command += ["--till", till]
        for option, port in (alerts or {}).items():
            command += [f"--{option}", port]
        command += ["--ftp-clip"] * ftp_clip + ["--sms-alert"] * sms + ["--alert-host", alert_host] * bool(alert_host)
        if own_parameters is not None:
            command += ["--own-parameters", int(own_parameters)]
        return subprocess.run(list(map(str, command)), env=self.environment, check=check, timeout=PATIENCE).returncode

    def run(self, *arguments, **options):
        """Runs the program to its end."""
        return subprocess.run([self.program, *arguments], env=self.environment, capture_output=True, text=True, timeout=PATIENCE, **options)

    def try_start_with_port_taken(self, port):
        """Runs "start" to its end while another listener holds the port."""
        with socket.create_server(("", port)):
            return self.run("start")

    def start(self, *arguments, wrapper=()):
        """The wrapper is a command that replaces itself with the one that follows it."""
        self.launch(*arguments, wrapper=wrapper)
        self.wait_until_serving()
        return self

    def launch(self, *arguments, wrapper=()):
        """Runs "start" and returns at once. The server leads a process group of its own, whose parent is this test: a test may
        stop it with SIGSTOP, and a stopped process in the test's own group would get SIGHUP and SIGCONT from the kernel as soon
        as that group lost its last link to the rest of the session, as when whatever started the tests detached and ended."""
        command = [*wrapper, self.program, "start", *arguments]
        self.process = popen(command, env=self.environment, stdin=subprocess.DEVNULL, process_group=0)
        return self

    def wait_until_holding_ports(self):
        """The start takes every listener's port before its first stage; what connects then waits to be served."""
        for port in (self.http_port, self.native_port, self.rtsp_port, *[self.mobile_port] * bool(self.mobile_port),
                     *[self.vision_port] * bool(self.vision_port), *[self.notify_port] * bool(self.notify_port)):
            wait_until(lambda: is_listening(port) or self.has_ended(), f"port {port}")

    def wait_until_serving(self):
        """Until the start is through: the web front starts last."""
        self.wait_until_holding_ports()
        with socket.create_connection(("127.0.0.1", self.http_port), timeout=PATIENCE) as probe:
            probe.sendall(b"GET / HTTP/1.0\r\n\r\n")
            wait_until(lambda: select.select([probe], [], [], 0.1)[0] or self.has_ended(), "the web front's answer")
        assert not self.has_ended()

    def has_ended(self):
        return bool(self.process and self.process.poll() is not None)

    def stop(self):
        process, self.process = self.process, None
        stop_in_order(process)

    def kill(self):
        process, self.process = self.process, None
        process.kill()
        process.wait()

    @property
    def data_dir(self):
        return next(Path(self.environment["TOVU_DATA_HOME"], "tovu basic").iterdir())

    def log(self):
        return "".join(file.read_text("cp1252", "replace") for file in sorted(self.data_dir.glob("debug*.htm")))

    def warnings(self, category, log=None):
        """The words of the warnings of that category in the log (its rows of level and category, then the text), oldest first."""
        row = rf"<td class=center>warning</td><td class=center>{re.escape(category)}</td><td><code>([^<]*)"
        return re.findall(row, self.log() if log is None else log)

    def journal(self, category):
        """The comments of the event journal's records of that category, oldest first."""
        return [record[3] for record in read_journal(self.data_dir / "system.log") if record[0] == category]

    def get(self, target, login=f"{USER}:{PASSWORD}", headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.http_port, timeout=PATIENCE)
        authorization = {"Authorization": "Basic " + base64.b64encode(login.encode()).decode()} if login else {}
        try:
            connection.request("GET", target, headers={**authorization, **(headers or {})})
            answer = connection.getresponse()
            return Answer(answer.status, answer.headers, answer.read())
        finally:
            connection.close()

    def guids(self):
        """Those of the cameras, in their order."""
        return re.findall(r"video\.guid=(\S+)", self.get("/streams.cgi").body.decode("cp1252"))

    def wait_for_picture(self, guid, query=""):
        return wait_until(lambda: (answer := self.get(f"/image.cgi?guid={guid}{query}")).status == 200 and answer.body, "a picture")

    def rtsp_url(self, guid, login=f"{USER}:{PASSWORD}"):
        return f"rtsp://{login}@127.0.0.1:{self.rtsp_port}/stream?guid={guid}"

    def recorded(self, guid, kind="video"):
        """The bubbles that are on the disk now, oldest first."""
        files = []
        for path in self.storage.glob(f"{kind}/{guid}/data/DAT_*"):
            try:
                files.append(RecordFile(path))
            except (FileNotFoundError, struct.error):  # it is just being made, or deleted
                pass
        files.sort(key=lambda file: struct.unpack("<2Q", file.guid))
        return [parse_bubble(record) for file in files for record in file.records.values()]

    def wait_for_recording(self, guid, count):
        return wait_until(lambda: len(bubbles := self.recorded(guid)) >= count and bubbles, f"{count} recorded frames")

    def audit_lines(self):
        data = b"".join(file.read_bytes() for file in sorted(self.storage.glob("log/*/IDX_*")))
        return [line.decode("cp1252") for line in re.findall(rb"(?:System|Network|Stream|Alarm|Notification) [^\0]+", data)]

    def resident_kb(self):
        with open(f"/proc/{self.process.pid}/status") as status:
            return int(next(line for line in status if line.startswith("VmRSS")).split()[1])

    def memory_growth_kb(self, run_round, warm_up=3, rounds=10):
        """How much the resident memory grows over `rounds` runs of `run_round`, after `warm_up` runs that fill the caches."""
        for _ in range(warm_up):
            run_round(self)
        before = self.resident_kb()
        for _ in range(rounds):
            run_round(self)
        return self.resident_kb() - before

    def listening_ports(self):
        """The TCP ports on which the running program listens."""
        lines = subprocess.run(["ss", "-Hltnp"], capture_output=True, text=True, check=True, timeout=PATIENCE).stdout.splitlines()
        return {int(line.split()[3].rsplit(":", 1)[1]) for line in lines if f"pid={self.process.pid}," in line}

    def find_logged_passwords(self):
        """In the diagnostic logs, the journals and the audit log."""
        return find_passwords(self.logins, [*Path(self.environment["TOVU_DATA_HOME"]).rglob("*"), *self.storage.glob("log/**/*")])


@pytest.fixture
def cameras(tmp_path):
    made = Cameras(tmp_path)
    yield made
    for camera in made.all:
        camera.stop()


class OnvifCamera:
    """The simulated camera of peers/onvif_camera.py, with no video: its log has one line a request."""

    def __init__(self, log, port, process):
        self.log, self.url, self.process = log, f"onvif://admin:secret@127.0.0.1:{port}", process

    def requests(self, start):
        return [line for line in self.log.read_text().splitlines() if line.startswith(start)]

    def tell(self, line):
        """A line of peers/onvif_camera.py's standard input, once it is acknowledged."""
        self.process.stdin.write(f"{line}\n".encode())
        self.process.stdin.flush()
        wait_until(lambda: self.requests(f"ok {line}"), line)


@pytest.fixture
def onvif_camera(tmp_path):
    log = tmp_path / "onvif.log"
    command = ["/usr/bin/python3", "-B", "-u", PEERS_DIR / "onvif_camera.py", "--password", "secret", "--uri", "rtsp://127.0.0.1:1"]
    with log.open("w") as output, popen(command, stdin=subprocess.PIPE, stdout=output) as process:
        try:
            yield OnvifCamera(log, wait_until(lambda: log.read_text().split()[1:2], "the camera")[0], process)
        finally:
            process.kill()


@pytest.fixture
def server(tmp_path, cameras):
    instance = Server(tmp_path)
    yield instance
    if instance.process:
        instance.stop()
    shutil.rmtree(instance.program_dir)
    assert instance.find_logged_passwords() == []
