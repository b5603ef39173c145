#!/usr/bin/python3
"""A simulated vendor camera: the HTTP side of many camera families, one process serving many devices, one port each.

Rows. A family is a Row in a module of tests/peers/vendor_rows/ (one file a family; see vendor_rows/__init__.py):
    ROWS = {"example": Row(paths={"/config?": Reply(200, b"ok")},           # configuration paths: status, body, chunked
                           video={"/video.mjpg": Video("multipart", "edge"),  # multipart MJPEG with its boundary
                                  "/still.jpg": Video("jpeg")},               # one JPEG a request
                           login="digest",                                    # None, "basic" or "digest"
                           raw_ports={"data": handler},                       # handler(connection, camera), a port each
                           adjacent_raw_ports=False,                          # True: the raw ports follow each other
                           handlers={"/tunnel": take_over})}                  # take_over(connection, reader, camera, ...)
A request matches the longest path (query included) that begins it; any other path answers 404. A handler takes the connection
over, after the login and before any body is read, for an exchange of the vendor's own over HTTP. RTSP, and RTSP over HTTP, stay
with rtsp_camera.py, but for the media on a second TCP connection, which it does not serve (vendor_rows/kamatec.py).

Devices. --device NAME=ROW, as often as needed; --user and --password set the login of them all. Standard output gets
"device NAME port N" for each device (and "device NAME raw PORTNAME N" for each raw port), then "ready"; then one line a
request: "NAME GET /path?query".

Bad replies. A line on standard input "NAME COMMAND" switches a device, until "NAME normal":
    truncate                 video stops in the middle of a picture and the connection closes
    boundary                 multipart parts come after a boundary that is not the announced one
    length N                 every reply and part announces Content-Length N
    garbage                  100 kB of header lines that are no headers, before the real ones
    split-header             the reply header leaves in pieces, a little apart (a raw port's frame headers too)
    stall /path              requests beginning with /path are read and never answered
    refuse /path             requests beginning with /path answer 500
Frames come from one clip, coded once with ffmpeg in 4:2:0, as cameras code them (and as MxPEG must be).
"""

import argparse
import base64
import hashlib
import importlib
import os
import pkgutil
import secrets
import socket
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import vendor_rows  # noqa: E402

PRINT_LOCK = threading.Lock()
FRAME_PAUSE_S = 0.1


def say(*words):
    with PRINT_LOCK:
        print(*words, flush=True)


def load_rows():
    rows = {}
    for module in pkgutil.iter_modules(vendor_rows.__path__):
        rows.update(importlib.import_module("vendor_rows." + module.name).ROWS)
    return rows


def code_frames(count=10):
    with tempfile.TemporaryDirectory() as folder:
        pattern = os.path.join(folder, "%03d.jpg")
        subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=5",
                        "-frames:v", str(count), "-q:v", "5", "-pix_fmt", "yuvj420p", pattern], check=True)
        return [open(os.path.join(folder, name), "rb").read() for name in sorted(os.listdir(folder))]


def longest_match(table, target):
    found = [path for path in table if target.startswith(path)]
    return table[max(found, key=len)] if found else None


class Camera:
    """One device: a row, a listening port, and its current bad mode."""

    def __init__(self, name, row, frames, user, password):
        self.name, self.row, self.frames = name, row, frames
        self.user, self.password = user, password
        self.mode = {}  # command -> argument
        self.nonce = secrets.token_hex(8)
        self.listener = listen()
        listeners = listen_adjacent(len(row.raw_ports)) if row.adjacent_raw_ports else [listen() for _ in row.raw_ports]
        self.raw = {port_name: (listener, handler) for (port_name, handler), listener in zip(row.raw_ports.items(), listeners)}

    def log(self, *words):
        """One line of the request log, for a raw port's handler."""
        say(self.name, *words)

    def start(self):
        say("device", self.name, "port", self.listener.getsockname()[1])
        for port_name, (listener, handler) in self.raw.items():
            say("device", self.name, "raw", port_name, listener.getsockname()[1])
            threading.Thread(target=accept_loop, args=(listener, lambda c, h=handler: h(c, self)), daemon=True).start()
        threading.Thread(target=accept_loop, args=(self.listener, self.serve), daemon=True).start()

    # --- HTTP ---

    def serve(self, connection):
        reader = connection.makefile("rb")
        while True:
            head = read_head(reader)
            if head is None:
                return
            request_line, headers = head
            method, target = (request_line.split(" ") + ["", ""])[:2]
            handler = longest_match(self.row.handlers, target)
            if handler and self.authorised(method, headers):
                say(self.name, method, target)
                handler(connection, reader, self, method, target, headers)
                return
            length = int(headers.get("content-length", "0") or 0)
            if length:
                reader.read(min(length, 1 << 20))
            say(self.name, method, target)
            if not self.answer(connection, method, target, headers):
                return

    def answer(self, connection, method, target, headers):
        stall = self.mode.get("stall")
        if stall and target.startswith(stall):
            while connection.recv(4096):
                pass
            return False
        if not self.authorised(method, headers):
            self.send_reply(connection, 401, b"", "text/plain", self.challenge())
            return True
        refused = self.mode.get("refuse")
        if refused and target.startswith(refused):
            self.send_reply(connection, 500, b"", "text/plain")
            return True
        video = longest_match(self.row.video, target)
        if video and video.kind == "multipart":
            self.stream(connection, video.boundary, video.quoted)
            return False
        if video:
            self.send_reply(connection, 200, self.frames[0], "image/jpeg")
            return True
        reply = longest_match(self.row.paths, target)
        if reply is None:
            self.send_reply(connection, 404, b"", "text/plain")
        else:
            self.send_reply(connection, reply.status, reply.body, reply.content_type, chunked=reply.chunked, version=reply.version)
        return True

    def authorised(self, method, headers):
        given = headers.get("authorization", "")
        if self.row.login is None:
            return True
        if self.row.login == "basic":
            return given == "Basic " + base64.b64encode(f"{self.user}:{self.password}".encode()).decode()
        if not given.startswith("Digest "):
            return False
        fields = parse_digest(given[7:])
        ha1 = md5(f"{self.user}:{self.row.realm}:{self.password}")
        ha2 = md5(f"{method}:{fields.get('uri', '')}")
        if "qop" in fields:
            expected = md5(f"{ha1}:{fields.get('nonce')}:{fields.get('nc')}:{fields.get('cnonce')}:{fields.get('qop')}:{ha2}")
        else:
            expected = md5(f"{ha1}:{fields.get('nonce')}:{ha2}")
        return fields.get("username") == self.user and fields.get("response") == expected

    def challenge(self):
        if self.row.login == "basic":
            return {"WWW-Authenticate": f'Basic realm="{self.row.realm}"'}
        return {"WWW-Authenticate": f'Digest realm="{self.row.realm}", nonce="{self.nonce}", qop="auth"'}

    def header_bytes(self, status, fields, version="1.1"):
        lines = [f"HTTP/{version} {status} {REASONS.get(status, 'Status')}"]
        if "garbage" in self.mode:
            lines += ["x" * 99 for _ in range(1000)]
        lines += [f"{name}: {value}" for name, value in fields.items()]
        return ("\r\n".join(lines) + "\r\n\r\n").encode()

    def send_head(self, connection, head):
        if "split-header" in self.mode:
            for start in range(0, len(head), 7):
                connection.sendall(head[start:start + 7])
                time.sleep(0.01)
        else:
            connection.sendall(head)

    def send_reply(self, connection, status, body, content_type, extra=None, chunked=False, version="1.1"):
        fields = {"Content-Type": content_type, **(extra or {})}
        if chunked:
            fields["Transfer-Encoding"] = "chunked"
            half = len(body) // 2
            body = b"".join(b"%x\r\n%s\r\n" % (len(part), part) for part in (body[:half], body[half:]) if part) + b"0\r\n\r\n"
        else:
            fields["Content-Length"] = self.mode.get("length", str(len(body)))
        self.send_head(connection, self.header_bytes(status, fields, version))
        connection.sendall(body)

    def stream(self, connection, boundary, quoted=False):
        named = f'"{boundary}"' if quoted else boundary
        head = self.header_bytes(200, {"Content-Type": f"multipart/x-mixed-replace; boundary={named}"})
        self.send_head(connection, head)
        for index in range(1 << 62):
            frame = self.frames[index % len(self.frames)]
            sent = boundary if "boundary" not in self.mode else "not-" + boundary
            length = self.mode.get("length", str(len(frame)))
            part = f"--{sent}\r\nContent-Type: image/jpeg\r\nContent-Length: {length}\r\n\r\n".encode()
            if "truncate" in self.mode:
                connection.sendall(part + frame[: len(frame) // 2])
                return
            connection.sendall(part + frame + b"\r\n")
            time.sleep(FRAME_PAUSE_S)


REASONS = {200: "OK", 401: "Unauthorized", 403: "Forbidden", 404: "Not Found", 500: "Internal Server Error"}


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def parse_digest(text):
    fields = {}
    for item in text.split(","):
        name, _, value = item.strip().partition("=")
        fields[name.lower()] = value.strip('"')
    return fields


def read_head(reader):
    line = reader.readline(65536)
    if not line:
        return None
    headers = {}
    while True:
        field_line = reader.readline(65536)
        if field_line in (b"\r\n", b"\n", b""):
            break
        name, _, value = field_line.decode("latin-1").partition(":")
        headers[name.strip().lower()] = value.strip()
    return line.decode("latin-1").strip(), headers


def listen():
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    return listener


def listen_adjacent(count):
    """Listeners on `count` consecutive ports, found by trying from a port that the system gave."""
    while True:
        first = listen()
        listeners = [first]
        try:
            for offset in range(1, count):
                listener = socket.socket()
                listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
                listener.bind(("127.0.0.1", first.getsockname()[1] + offset))
                listener.listen(16)
                listeners.append(listener)
            return listeners
        except OSError:
            for listener in listeners:
                listener.close()


def accept_loop(listener, handle):
    while True:
        connection, _ = listener.accept()
        threading.Thread(target=guarded, args=(connection, handle), daemon=True).start()


def guarded(connection, handle):
    try:
        with connection:
            handle(connection)
    except (OSError, ValueError):
        pass


def follow_commands(cameras):
    for line in sys.stdin:
        words = line.split()
        if len(words) < 2 or words[0] not in cameras:
            say("unknown command:", line.strip())
            continue
        camera, command = cameras[words[0]], words[1]
        if command == "normal":
            camera.mode = {}
        else:
            camera.mode = {**camera.mode, command: words[2] if len(words) > 2 else ""}
        say(camera.name, "mode", " ".join(words[1:]))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--device", action="append", default=[], help="NAME=ROW")
    parser.add_argument("--user", default="admin")
    parser.add_argument("--password", default="secret")
    options = parser.parse_args()

    rows = load_rows()
    frames = code_frames()
    cameras = {}
    for spec in options.device:
        name, _, row = spec.partition("=")
        if row not in rows:
            sys.exit(f"no row {row!r}; known: {', '.join(sorted(rows))}")
        cameras[name] = Camera(name, rows[row], frames, options.user, options.password)
    for camera in cameras.values():
        camera.start()
    say("ready")
    follow_commands(cameras)


if __name__ == "__main__":
    main()
