"""MxPEG cameras of our own on the MOBOTIX driver, over HTTP: one that sends a whole frame as it starts and then only what
changed, which is recorded with whole pictures now and then and re-streamed; and one whose frames never make a whole picture,
which says so."""

import http.server

from harness import wait_until
from rtsp_viewer import Viewer
from server_fixture import MjpegCamera, ffmpeg

BOUNDARY = b"MOBOTIX_Fast_Serverpush"
COLUMNS, ROWS = 20, 15  # the macroblocks of 320x240


def jpeg(size, source):
    return ffmpeg("-f", "lavfi", "-i", f"{source}=s={size}", "-frames", "1", "-pix_fmt", "yuvj420p", "-huffman", "0", "-f", "mjpeg", "-")


def comment(payload):
    return b"\xff\xfe" + (len(payload) + 2).to_bytes(2, "big") + payload


def mask(present):
    """The "MXM" comment of a frame that carries the macroblocks `present`, by their rank in the picture."""
    bits = bytearray((COLUMNS * ROWS + 7) // 8)
    for rank in present:
        bits[rank // 8] |= 0x80 >> rank % 8
    return comment(b"MXM" + bytes(9) + bytes(bits))


def update(scan_of, present):
    """A frame that changes the macroblocks `present` and keeps the tables and the header of the frames before."""
    return b"\xff\xd8" + comment(b"MXF45678") + mask(present) + scan_of[scan_of.index(b"\xff\xda"):]


class MxpegCamera(MjpegCamera):
    """Answers the driver's control page, and serves its frames ten a second on any other path: the first once, the others in
    turn for ever."""

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            try:
                if self.path.startswith("/control/control"):
                    self.wfile.write(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 4\r\n\r\nOK\r\n")
                    return
                self.wfile.write(b'HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary="%b"\r\n\r\n' % BOUNDARY)
                first, *others = self.server.frames
                for index in range(1 << 30):
                    frame = first if index == 0 else others[(index - 1) % len(others)]
                    self.wfile.write(b"--%b\r\nContent-Type: image/jpeg\r\n\r\n%b\r\n" % (BOUNDARY, frame))
                    if self.server.stopped.wait(0.1):
                        return
            except OSError:
                pass

        def log_message(self, *_):
            pass

    def __init__(self, frames):
        self.frames = frames
        super().__init__()


def device(camera):
    return f"0x0104000b=admin:secret@127.0.0.1:{camera.server_port},{camera.server_port}"


def test_a_camera_that_sends_one_whole_frame_is_recorded_and_re_streamed_from_whole_pictures(server, cameras):
    whole = jpeg("320x240", "testsrc2")
    rows = [jpeg("48x16", source) for source in ("mandelbrot", "smptebars", "rgbtestsrc")]
    # Three macroblocks at a time, wandering over the picture.
    updates = [update(rows[index % 3], [(7 * index + step) % (COLUMNS * ROWS) for step in range(3)]) for index in range(40)]
    camera = MxpegCamera([whole, *updates])
    cameras.all.append(camera)
    server.configure(devices=[device(camera)], own_parameters=False, continuous=True)
    server.start()
    guid = server.guids()[0]

    # Past the camera's only whole frame, a reader that starts now still has a picture to start from.
    def recorded_keys():
        keys = [bubble for bubble in server.recorded(guid) if bubble.is_key]
        return len(keys) >= 3 and keys

    keys = wait_until(recorded_keys, "whole pictures among the recorded frames")
    assert keys[0].payload == whole
    for key in keys[1:]:
        assert b"MXF45678" in key.payload and b"MXM" not in key.payload
        assert ffmpeg("-f", "mjpeg", "-i", "-", "-f", "rawvideo", "-pix_fmt", "gray", "-", input=key.payload)
    spacing = [(later.time - earlier.time) / 1e7 for earlier, later in zip(keys[1:], keys[2:])]
    assert all(1.5 < seconds < 4 for seconds in spacing), spacing

    viewer = Viewer(server, guid)
    wait_until(lambda: viewer.read() or len(viewer.frames) >= 5, "re-streamed frames")
    assert "no whole MxPEG picture" not in server.log()


def test_a_camera_whose_frames_never_make_a_whole_picture_says_so(server, cameras):
    whole = jpeg("320x240", "testsrc2")
    first = whole[:2] + mask(range(8)) + whole[2:]  # the tables and the header, but only the first eight macroblocks
    camera = MxpegCamera([first, *[update(whole, range(8))] * 5])
    cameras.all.append(camera)
    server.configure(devices=[device(camera)], own_parameters=False, continuous=True)
    server.start()

    reason = "waiting for a whole picture"
    listed = wait_until(lambda: reason in (text := server.get("/streams.cgi").body.decode("cp1252")) and text, "the reason")
    assert f"stream.0.video.state=receiving\r\nstream.0.video.fault={reason}\r\n" in listed
    # The fault is listed at once; its line reaches the log with the log's own thread.
    said = "the camera has sent no whole MxPEG picture in 10 s, nor changes that make one"
    log = wait_until(lambda: said in (text := server.log()) and text, "the line that says it")
    assert log.count(said) == 1, log
    assert not any(bubble.is_key for bubble in server.recorded(server.guids()[0]))
