"""ACTi: the encoder interface, and the raw stream port (a 128-byte login, then JPEG pictures or MPEG-4 frames behind the
vendor's 44-byte headers). Bad modes of the raw port: "acti-length N" announces N bytes in every header, "split-header" sends
each header in pieces, "truncate" closes in the middle of a frame."""

import struct
import subprocess
import time

from vendor_rows import Reply, Row

FRAME_PAUSE_S = 0.1
_mpeg4_frames = []


def mpeg4_frames():
    """One clip coded once: MPEG-4 frames, each key frame behind its configuration."""
    if not _mpeg4_frames:
        data = subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=5", "-frames:v", "10",
                               "-c:v", "mpeg4", "-g", "5", "-bsf:v", "dump_extra", "-f", "m4v", "-"], check=True, capture_output=True).stdout
        _mpeg4_frames.extend(split_mpeg4(data))
    return _mpeg4_frames


def split_mpeg4(data):
    """A frame begins at a sequence header (00 00 01 B0) or at a picture (00 00 01 B6) that no header precedes."""
    starts, at, previous = [], data.find(b"\x00\x00\x01"), None
    while at >= 0:
        code = data[at + 3]
        if code == 0xB0 or (code == 0xB6 and previous == 0xB6):
            starts.append(at)
        elif code == 0xB6 and not starts:
            starts.append(at)
        previous = code if code in (0xB0, 0xB6) else previous
        at = data.find(b"\x00\x00\x01", at + 3)
    return [data[start:end] for start, end in zip(starts, starts[1:] + [len(data)])]


def frame_header(payload, camera):
    announced = int(camera.mode.get("acti-length", len(payload)))
    return b"\x00\x00\x01\xb2" + b"\x00" * 4 + struct.pack("<I", (announced + 32) & 0xFFFFFFFF) + b"\x00" * 32


def read_login(connection, camera):
    packet = b""
    while len(packet) < 128:
        piece = connection.recv(128 - len(packet))
        if not piece:
            return False
        packet += piece
    user = packet[:64].rstrip(b"\x00").decode("latin-1") or "-"
    camera.log("LOGIN", user)
    return True


def send_header(connection, header, camera):
    if "split-header" in camera.mode:
        for start in range(0, len(header), 10):
            connection.sendall(header[start:start + 10])
            time.sleep(0.01)
    else:
        connection.sendall(header)


def serve_jpeg(connection, camera):
    if not read_login(connection, camera):
        return
    for index in range(1 << 62):
        frame = camera.frames[index % len(camera.frames)]
        if "truncate" in camera.mode:
            connection.sendall(frame[: len(frame) // 2])
            return
        connection.sendall(b"junk between pictures" + frame)
        time.sleep(FRAME_PAUSE_S)


def serve_mpeg4(connection, camera):
    if not read_login(connection, camera):
        return
    frames = mpeg4_frames()
    for index in range(1 << 62):
        frame = frames[index % len(frames)]
        send_header(connection, frame_header(frame, camera), camera)
        if "truncate" in camera.mode:
            connection.sendall(frame[: len(frame) // 2])
            return
        connection.sendall(frame)
        time.sleep(FRAME_PAUSE_S)


ROWS = {
    "acti": Row(paths={"/cgi-bin/encoder?": Reply(body=b"OK\r\n")}, raw_ports={"jpeg": serve_jpeg, "mpeg4": serve_mpeg4}),
}
