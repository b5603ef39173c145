"""Vivotek cameras of the 6000, 7000 and 8000 series: the setparam interface, the 7000's MJPEG over HTTP, and the 6000's VCM
tunnel. The RTSP video, in HTTP, comes from rtsp_camera.py.

VCM (row "vivotek-vcm"), on the web port: the control GET of /cgi-bin/control.cgi answers "SID : N" and then carries the camera's
replies; the POST of /cgi-bin/control.cgi with the same x-sessioncookie first makes the camera say "OPEN VCM", then carries
Base64 messages behind 16-bit big-endian lengths, each logged as "VCM COMMAND" (with its session, if any) and answered on the
control connection; the GET of /cgi-bin/downstream.cgi?SID=N makes the camera say "MEDIA_CH_ACK" and, after START_STREAM, sends
JPEG pictures back to back. Bad modes: "split-header" sends the control replies a byte at a time, "vcm-no-marker" answers SETUP
without its acknowledgement, "vcm-refuse-downstream" answers the downstream request 403, "truncate" closes the downstream in
the middle of a picture."""

import base64
import itertools
import struct
import threading
import time

from vendor_rows import Reply, Row, Video

SETPARAM = {"/cgi-bin/admin/setparam.cgi?": Reply(body=b"videoin_c0_s0_codectype='mjpeg'\r\n")}
FRAME_PAUSE_S = 0.1
SESSION_NUMBER = "4711"
LOCK = threading.Lock()
SESSIONS = {}  # (camera, cookie or "sid:N") -> Session
NEXT_SID = itertools.count(1000)


class Session:
    """One client session: its control connection, on which every reply goes out."""

    def __init__(self, connection, camera):
        self.connection, self.camera = connection, camera
        self.started = threading.Event()
        self.lock = threading.Lock()

    def reply(self, text):
        data = text.encode()
        with self.lock:
            if "split-header" in self.camera.mode:
                for at in range(len(data)):
                    self.connection.sendall(data[at:at + 1])
                    time.sleep(0.002)
            else:
                self.connection.sendall(data)


def serve_control(connection, reader, camera, method, target, headers):
    session = Session(connection, camera)
    sid = next(NEXT_SID)
    with LOCK:
        SESSIONS[(camera.name, headers.get("x-sessioncookie", ""))] = session
        SESSIONS[(camera.name, f"sid:{sid}")] = session
    session.reply(f"HTTP/1.0 200 OK\r\nContent-Type: application/x-vvtk-tunnelled\r\nSID : {sid}\r\n\r\n")
    while connection.recv(4096):
        pass


def serve_control_cgi(connection, reader, camera, method, target, headers):
    (serve_tunnel if method == "POST" else serve_control)(connection, reader, camera, method, target, headers)


def serve_tunnel(connection, reader, camera, method, target, headers):
    with LOCK:
        session = SESSIONS.get((camera.name, headers.get("x-sessioncookie", "")))
    if session is None:
        return
    session.reply("VCM/1.0 200 OPEN VCM\r\n\r\n")
    while True:
        size = reader.read(2)
        if len(size) < 2:
            return
        length = struct.unpack(">H", size)[0]
        body = reader.read(length)
        if len(body) < length or not body.endswith(b"\x00"):
            return
        text = base64.b64decode(body[:-1]).decode("latin-1")
        command = text.split(" ", 1)[0]
        number = text.partition("Session: ")[2].partition("\r\n")[0]
        camera.log("VCM", command, *([number] if number else []))
        if command == "SETUP":
            session.reply("VCM/1.0 400 Bad Request\r\n\r\n" if "vcm-no-marker" in camera.mode
                          else "VCM/1.0 200 SETUP_SYN_ACK\r\n\r\n")
        elif command == "START_STREAM":
            session.started.set()
            session.reply(f"VCM/1.0 200 START_STREAM_ACK\r\nSession: {SESSION_NUMBER}\r\n\r\n")
        elif command in ("STOP_STREAM", "KEEP_ALIVE"):
            session.reply(f"VCM/1.0 200 {command}_ACK\r\n\r\n")


def serve_downstream(connection, reader, camera, method, target, headers):
    with LOCK:
        session = SESSIONS.get((camera.name, "sid:" + target.partition("SID=")[2]))
    if session is None:
        connection.sendall(b"HTTP/1.0 404 Not Found\r\n\r\n")
        return
    session.reply(f"VCM/1.0 200 MEDIA_CH_ACK\r\nSession: {SESSION_NUMBER}\r\n\r\n")
    if "vcm-refuse-downstream" in camera.mode:
        connection.sendall(b"HTTP/1.0 403 Forbidden\r\n\r\n")
        while connection.recv(4096):
            pass
        return
    connection.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\n\r\n")
    if not session.started.wait(10):
        return
    for index in range(1 << 62):
        frame = camera.frames[index % len(camera.frames)]
        if "truncate" in camera.mode:
            connection.sendall(frame[: len(frame) // 2])
            return
        connection.sendall(frame)
        time.sleep(FRAME_PAUSE_S)


ROWS = {
    "vivotek": Row(paths=SETPARAM,
                   video={"/video.mjpg": Video("multipart", "boundary"), "/cgi-bin/viewer/video.jpg": Video("jpeg")},
                   login="basic"),
    # A camera that refuses its encoder settings.
    "vivotek-refusing": Row(paths={"/cgi-bin/admin/setparam.cgi?": Reply(status=500)}, login="basic"),
    "vivotek-vcm": Row(paths=SETPARAM, login="basic",
                       handlers={"/cgi-bin/control.cgi": serve_control_cgi, "/cgi-bin/downstream.cgi": serve_downstream}),
}
