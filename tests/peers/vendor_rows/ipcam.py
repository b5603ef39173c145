"""IPCam cameras: the command, multimedia and form requests, JPEG over HTTP, and the login port (7070) of the HAI and HOEM
generations, after whose block the camera sends multipart JPEG. The HTMP generation's video is RTSP in HTTP, which
rtsp_camera.py serves."""

import time

from vendor_rows import Reply, Row, Video

BOUNDARY = "ipcamboundary"
TOKEN_SIZE = 40
HAI_BLOCK = 56


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        more = connection.recv(count - len(data))
        if not more:
            raise ValueError("closed")
        data += more
    return data


def read_text(connection):
    """Up to and with its NUL."""
    data = b""
    while not data.endswith(b"\0"):
        more = connection.recv(1)
        if not more:
            raise ValueError("closed")
        data += more
    return data


def send_pictures(connection, camera):
    for index in range(1 << 62):
        frame = camera.frames[index % len(camera.frames)]
        connection.sendall(f"--{BOUNDARY}\r\nContent-Type: image/jpeg\r\nContent-Length: {len(frame)}\r\n\r\n".encode() + frame
                           + b"\r\n")
        time.sleep(0.1)


def hai_login(connection, camera):
    block = read_exactly(connection, HAI_BLOCK)
    if block[-1:] != b"\0":  # a longer text goes out whole, with its NUL
        block += read_text(connection)
    camera.log("LOGIN", block.rstrip(b"\0").decode("latin-1"), len(block))
    send_pictures(connection, camera)


def hoem_login(connection, camera):
    text = read_text(connection)
    token = read_exactly(connection, TOKEN_SIZE)
    camera.log("LOGIN", text.rstrip(b"\0").decode("latin-1"), token.hex())
    send_pictures(connection, camera)


OK = Reply(body=b"OK\r\n")
PATHS = {"/Cmd.cgi?": OK, "/SetMultimedia.cgi?": OK, "/apply.cgi": OK}
VIDEO = {"/GetData.cgi": Video("multipart", BOUNDARY), "/Jpeg/CamImg": Video("jpeg"), "/GetImage.cgi": Video("jpeg"),
         "/mjpeg": Video("multipart", BOUNDARY)}

ROWS = {
    "ipcam": Row(paths=PATHS, video=VIDEO, login="basic"),
    "ipcam-hai": Row(paths=PATHS, video=VIDEO, login="basic", raw_ports={"login": hai_login}),
    "ipcam-hoem": Row(paths=PATHS, video=VIDEO, login="basic", raw_ports={"login": hoem_login}),
}
