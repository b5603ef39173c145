"""Cameras of our own. One sends good pictures with bad parts between them: every good picture is recorded, even one whose part
announces less than it holds, and each bad kind is said once, at the log level that a site keeps by default. A screen recorder is reached at the port of its address."""

import html
import http.server
import re

from server_fixture import MjpegCamera, ffmpeg

GOOD = 20


def pictures(count):
    """Distinct JPEG files, one a frame of a moving test pattern."""
    stream = ffmpeg("-f", "lavfi", "-i", "testsrc2=s=160x120:r=25", "-frames", count, "-pix_fmt", "yuvj420p", "-f", "mjpeg", "-")
    files = [b"\xFF\xD8" + piece for piece in stream.split(b"\xFF\xD8") if piece]
    assert len(files) == count
    return files


class BadPartsCamera(MjpegCamera):
    """Serves its script once a connection, at 25 parts a second, then holds the connection open."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            self.server.connections += 1
            try:
                self.wfile.write(b"HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=frame\r\n\r\n")
                for headers, body in self.server.parts:
                    self.wfile.write(b"--frame\r\n" + headers + b"\r\n" + body + b"\r\n")
                    if self.server.stopped.wait(0.04):
                        return
                self.server.stopped.wait()
            except OSError:
                pass

    def __init__(self, parts):
        self.parts = parts
        self.connections = 0
        super().__init__()


def jpeg_part(body, length=True):
    return b"Content-Type: image/jpeg\r\n" + (b"Content-Length: %d\r\n" % len(body) if length else b""), body


def short_part(body):
    """As from a camera that counts only half its picture in the part's length."""
    return b"Content-Type: image/jpeg\r\nContent-Length: %d\r\n" % (len(body) // 2), body


def with_size(picture, width, height):
    """The picture with a frame header that announces another size than its data holds."""
    at = picture.index(b"\xFF\xC0") + 5
    return picture[:at] + height.to_bytes(2, "big") + width.to_bytes(2, "big") + picture[at + 4:]


def test_bad_parts_cost_only_themselves_and_are_said_once(server, cameras):
    good = pictures(GOOD)
    scan = good[0].index(b"\xFF\xDA")
    bad = {
        "junk": (b"Content-Type: text/plain\r\n", b"z" * (3 << 20)),  # longer than a picture may be, before the first one
        "truncated": jpeg_part(good[0][:scan + 300], length=False),
        "oversized": jpeg_part(b"\xFF\xD8" + b"x" * (3 << 20) + b"\xFF\xD9"),
        "lying": [jpeg_part(with_size(good[1], *size)) for size in ((160, 240), (160, 60), (160, 0), (65535, 65535))],
    }
    script = [bad["junk"]]
    for index, picture in enumerate(good):
        script.append(short_part(picture) if index % 5 == 3 else jpeg_part(picture, length=index % 2 == 0))
        if index in (4, 9):
            script.append(bad["truncated"])
        if index == 14:
            script.append(bad["oversized"])
        if index == 16:
            script += bad["lying"]
    camera = BadPartsCamera(script)
    cameras.all.append(camera)
    server.configure(camera, continuous=True)
    server.write_setup(level=0)
    server.start()
    guid = server.guids()[0]

    recorded = server.wait_for_recording(guid, GOOD)
    assert [bubble.payload for bubble in recorded] == good
    assert camera.connections == 1

    log = html.unescape(server.log())
    starts = re.findall(r"stream ([^<:]+) : bad input from the camera, dropped : ([^<(]+) \(", log)
    assert len(starts) == 1 and starts[0][1] in ("truncated jpeg", "picture larger than 2 MiB"), log
    server.stop()
    ends = re.findall(r"stream ([^<:]+) : end of bad input from the camera, (\d+) dropped in \d+ s : ([^<]+)", html.unescape(server.log()))
    assert [(label, count) for label, count, _ in ends] == [(starts[0][0], "7")]
    assert "'truncated jpeg' (2)" in ends[0][2] and "'picture larger than 2 MiB' (1)" in ends[0][2]
    assert "'jpeg whose size disagrees with its data' (4)" in ends[0][2]
    assert "no picture in the stream" not in log



def test_a_screen_recorder_added_by_its_address_streams_from_its_port(server, cameras):
    recorder = cameras.mjpeg()
    server.configure(devices=[f"0x011d0001=127.0.0.1:{recorder.server_port}"])
    server.start()
    assert server.wait_for_picture(server.guids()[0]) == recorder.jpeg
