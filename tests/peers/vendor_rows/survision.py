"""SURVISION plate cameras: video pushed on a raw port (10001 on a real camera) as length-prefixed messages, each a 32-bit
little-endian payload length, a four-letter tag and the payload. "JPEG" and "MPEG" payloads are a 32-bit millisecond time,
8 bytes, then one frame; a plate message ("NPPC") follows every fifth picture. Bad modes of the raw port: "survision-length N"
announces N bytes in the next message and closes, "split-header" sends every message in pieces of one byte, "truncate" closes
in the middle of a message."""

import struct
import time

from vendor_rows import Row
from vendor_rows.acti import mpeg4_frames

FRAME_PAUSE_S = 0.1


def message(tag, payload):
    return struct.pack("<I", len(payload)) + tag + payload


def video_message(tag, index, frame):
    return message(tag, struct.pack("<I", (index * 100) & 0xFFFFFFFF) + b"\x00" * 8 + frame)


def send(connection, data, camera):
    if "split-header" in camera.mode:
        for at in range(len(data)):
            connection.sendall(data[at:at + 1])
    else:
        connection.sendall(data)


def serve(connection, camera, tag, frames):
    camera.log("CONNECT", tag.decode())
    for index in range(1 << 62):
        if "survision-length" in camera.mode:
            connection.sendall(struct.pack("<I", int(camera.mode["survision-length"]) & 0xFFFFFFFF) + tag + b"\x00" * 64)
            return
        data = video_message(tag, index, frames[index % len(frames)])
        if index % 5 == 4:
            data += message(b"NPPC", b"<plate>AB-123-CD</plate>")
        if "truncate" in camera.mode:
            connection.sendall(data[: len(data) // 2])
            return
        send(connection, data, camera)
        time.sleep(FRAME_PAUSE_S)


ROWS = {
    "survision": Row(raw_ports={"jpeg": lambda connection, camera: serve(connection, camera, b"JPEG", camera.frames),
                                "mpeg4": lambda connection, camera: serve(connection, camera, b"MPEG", mpeg4_frames())}),
}
