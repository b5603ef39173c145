"""Samsung cameras: the older CGI interface, SUNAPI 2.0, and the SNC-550's own SDVR protocol. The RTSP video comes from
rtsp_camera.py.

SDVR (row "samsung-sdvr"): the settings form on the web port, then two raw ports that follow each other, "control" and "data".
Every message begins with "SDVR" and 8 bytes; the control port logs each as "SDVR LOGIN password+user", "SDVR CONTROL" or
"SDVR KEEPALIVE" and answers the first two and the keep-alives with a 12-byte "SDVR" header; after its two requests the data
port sends JPEG pictures in pieces between 12-byte "SDVR" blocks. Bad modes: "split-header" sends the control replies a byte
at a time, "sdvr-refuse" answers the login with 12 bytes that carry no marker, "truncate" closes the data port mid-picture."""

import time

from vendor_rows import Reply, Row

OK = Reply(body=b"OK\r\n")
FRAME_PAUSE_S = 0.1
PIECE = 1000
CONTROL_NAMES = {0x71: "LOGIN", 0x73: "CONTROL", 0x7D: "KEEPALIVE"}


def header(code):
    return b"SDVR\x00\x10\x0c\x00\x18" + bytes([code]) + b"\x00\x01"


def receive(connection, count):
    data = b""
    while len(data) < count:
        piece = connection.recv(count - len(data))
        if not piece:
            return None
        data += piece
    return data


def serve_control(connection, camera):
    while True:
        head = receive(connection, 12)
        if head is None or not head.startswith(b"SDVR"):
            return
        code = head[9]
        if code == 0x71:
            connection.settimeout(0.5)
            credentials = receive(connection, 4 + 16) or b""
            connection.settimeout(None)
            camera.log("SDVR", "LOGIN", credentials[4:].rstrip(b"\x00").decode("latin-1"))
        elif code == 0x7D:
            receive(connection, 4)
            camera.log("SDVR", "KEEPALIVE")
        else:
            camera.log("SDVR", CONTROL_NAMES.get(code, f"0x{code:02x}"))
        reply = b"DENIED\x00\x00\x00\x00\x00\x00" if code == 0x71 and "sdvr-refuse" in camera.mode else header(code)
        if "split-header" in camera.mode:
            for at in range(len(reply)):
                connection.sendall(reply[at:at + 1])
                time.sleep(0.01)
        else:
            connection.sendall(reply)


def serve_data(connection, camera):
    for name in ("DATA1", "DATA2"):
        if receive(connection, 12) is None:
            return
        camera.log("SDVR", name)
    for index in range(1 << 62):
        frame = camera.frames[index % len(camera.frames)]
        pieces = [frame[at:at + PIECE] for at in range(0, len(frame), PIECE)]
        if "truncate" in camera.mode:
            connection.sendall(header(0x20) + pieces[0])
            return
        connection.sendall(b"".join(header(0x20) + piece for piece in pieces))
        time.sleep(FRAME_PAUSE_S)


ROWS = {
    "samsung": Row(paths={"/cgi-bin/basic.cgi?": OK, "/cgi-bin/system.cgi?": OK, "/stw-cgi/image.cgi?": OK,
                          "/stw-cgi/media.cgi?": OK},
                   login="digest"),
    # A SUNAPI camera that refuses to flip its image.
    "samsung-refusing": Row(paths={"/stw-cgi/image.cgi?": Reply(status=500), "/stw-cgi/media.cgi?": OK}, login="digest"),
    "samsung-sdvr": Row(paths={"/basic_ok.cgi": OK}, login="basic", raw_ports={"control": serve_control, "data": serve_data},
                        adjacent_raw_ports=True),
}
