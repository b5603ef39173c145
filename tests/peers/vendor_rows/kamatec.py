"""Kamatec cameras: a small RTSP server on the raw port "rtsp" whose media go over a second TCP connection, to the raw port
"media" that its SETUP reply names as server_port. The client opens that connection and sends the session number in 4 bytes;
then each RTP packet of one H.264 track (the clip, coded once) comes behind 2 bytes and a 16-bit little-endian length that
counts those 4 bytes. Each RTSP request is logged as "RTSP METHOD path"; "truncate" closes the media connection in the middle
of a packet."""

import base64
import struct
import subprocess
import threading
import time

from vendor_camera import read_head
from vendor_rows import Row

FRAME_PAUSE_S = 0.1
PAYLOAD_TYPE = 96
MAX_PACKET = 1400
_access_units = []
PLAYING = {}  # (camera, session) -> threading.Event


def access_units():
    """The clip in H.264, coded once: one list of NAL units a picture, the parameter sets ahead of each key frame."""
    if not _access_units:
        data = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=5", "-frames:v",
                               "10", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-profile:v", "baseline", "-g", "5",
                               "-f", "h264", "-"], check=True, capture_output=True).stdout
        units, current = [], []
        for nal in data.split(b"\x00\x00\x01"):
            nal = nal.rstrip(b"\x00")
            if not nal:
                continue
            current.append(nal)
            if nal[0] & 0x1F in (1, 5):
                units.append(current)
                current = []
        _access_units.extend(units)
    return _access_units


def rtp_packets(nal, sequence, timestamp, last):
    """One NAL unit as RTP: whole, or cut into FU-A fragments."""
    def packet(payload, marker):
        header = struct.pack(">BBHII", 0x80, (0x80 if marker else 0) | PAYLOAD_TYPE, sequence[0] & 0xFFFF, timestamp, 0x4B414D41)
        sequence[0] += 1
        return header + payload
    if len(nal) <= MAX_PACKET:
        return [packet(nal, last)]
    indicator, kind, rest = (nal[0] & 0xE0) | 28, nal[0] & 0x1F, nal[1:]
    pieces = [rest[at:at + MAX_PACKET] for at in range(0, len(rest), MAX_PACKET)]
    return [packet(bytes([indicator, kind | (0x80 if index == 0 else 0) | (0x40 if index == len(pieces) - 1 else 0)]) + piece,
                   last and index == len(pieces) - 1) for index, piece in enumerate(pieces)]


def sdp():
    units = access_units()
    sps = next(nal for unit in units for nal in unit if nal[0] & 0x1F == 7)
    pps = next(nal for unit in units for nal in unit if nal[0] & 0x1F == 8)
    sets = base64.b64encode(sps).decode() + "," + base64.b64encode(pps).decode()
    return ("v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=Kamatec\r\nt=0 0\r\n"
            f"m=video 0 RTP/AVP {PAYLOAD_TYPE}\r\na=rtpmap:{PAYLOAD_TYPE} H264/90000\r\n"
            f"a=fmtp:{PAYLOAD_TYPE} packetization-mode=1;profile-level-id={sps[1:4].hex()};sprop-parameter-sets={sets}\r\n"
            "a=control:trackID=1\r\n")


def serve_rtsp(connection, camera):
    reader = connection.makefile("rb")
    session = str(0x01020304 + threading.get_ident() % 1000)
    media_port = camera.raw["media"][0].getsockname()[1]
    while True:
        request = read_head(reader)
        if request is None:
            return
        (method, url, *_), headers = request[0].split(" "), request[1]
        path = "/" + url.split("/", 3)[3] if url.startswith("rtsp://") and url.count("/") >= 3 else url
        camera.log("RTSP", method, path)
        extra, body = "", ""
        if method == "DESCRIBE":
            body = sdp()
            extra = f"Content-Base: {url}/\r\nContent-Type: application/sdp\r\n"
        elif method == "SETUP":
            client = headers.get("transport", "").partition("client_port=")[2].partition(";")[0]
            extra = (f"Session: {session}\r\nTransport: RTP/AVP/TCP;unicast;client_port={client};"
                     f"server_port={media_port}-{media_port + 1}\r\n")
        elif method == "PLAY":
            PLAYING.setdefault((camera.name, int(session)), threading.Event()).set()
            extra = f"Session: {session}\r\n"
        elif method == "OPTIONS":
            extra = "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER\r\n"
        reply = f"RTSP/1.0 200 OK\r\nCSeq: {headers.get('cseq', '0')}\r\n{extra}"
        if body:
            reply += f"Content-Length: {len(body)}\r\n"
        connection.sendall((reply + "\r\n" + body).encode())


def serve_media(connection, camera):
    head = b""
    while len(head) < 4:
        piece = connection.recv(4 - len(head))
        if not piece:
            return
        head += piece
    session = struct.unpack(">I", head)[0]
    camera.log("MEDIA", "session", session)
    if not PLAYING.setdefault((camera.name, session), threading.Event()).wait(10):
        return
    sequence = [0]
    for index in range(1 << 62):
        unit = access_units()[index % len(access_units())]
        timestamp = (index * 90000 // 5) & 0xFFFFFFFF
        for position, nal in enumerate(unit):
            for packet in rtp_packets(nal, sequence, timestamp, position == len(unit) - 1):
                framed = b"$\x00" + struct.pack("<H", len(packet) + 4) + packet
                if "truncate" in camera.mode:
                    connection.sendall(framed[: len(framed) // 2])
                    return
                connection.sendall(framed)
        time.sleep(FRAME_PAUSE_S)


ROWS = {
    "kamatec": Row(raw_ports={"rtsp": serve_rtsp, "media": serve_media}),
}
