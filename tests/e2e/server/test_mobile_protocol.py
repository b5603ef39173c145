"""The mobile protocol of the real server, through a client written from docs/mobile-protocol.md that shares no code with it."""

import contextlib
import html
import io
import json
import subprocess
import threading
import time
from datetime import datetime, timezone
from fractions import Fraction
from zoneinfo import ZoneInfo

import pytest
from harness import BIN_DIR, PATIENCE, PEERS_DIR, popen, wait_until
from mobile_client import IMAGE, NO_IMAGE, NO_NEWER, Closed, MobileClient, camera_id, header, i16, i32, i64, image_arguments, text
from PIL import Image
from server_fixture import FILETIME_OF_1970, PASSWORD, USER, blinking_corner_clip, ffmpeg

PARIS = ZoneInfo("Europe/Paris")
LIMITED, LIMITED_PASSWORD = "bob", "limited-7"
SESSION = 7


def local_ms(filetime):
    """The protocol's time of a recorded bubble: local milliseconds since 1970."""
    utc = datetime.fromtimestamp((filetime - FILETIME_OF_1970) / 1e7, timezone.utc)
    return (filetime - FILETIME_OF_1970) // 10_000 + int(utc.astimezone(PARIS).utcoffset().total_seconds() * 1000)


def connect(server, user=USER, password=PASSWORD, session=SESSION):
    client = MobileClient(server.mobile_port, timeout=PATIENCE)
    if user:
        assert client.login(user, password)
    if session is not None:
        assert client.open_session(session) == 0
    return client


def decode(jpeg):
    return Image.open(io.BytesIO(jpeg)).convert("RGB")


def paste(canvas, tiles):
    for tile in tiles:
        canvas.paste(decode(tile.jpeg), (tile.x, tile.y))
    return canvas


def difference(a, b):
    pixels = [abs(x - y) for p, q in zip(a.getdata(), b.getdata()) for x, y in zip(p, q)]
    return sum(pixels) / len(pixels)


def four_colours(width=320, height=240):
    """Red top left, green top right, blue bottom left, white bottom right, as an MJPEG frame."""
    picture = Image.new("RGB", (width, height))
    for box, colour in (((0, 0), "red"), ((width // 2, 0), "lime"), ((0, height // 2), "blue"), ((width // 2, height // 2), "white")):
        picture.paste(Image.new("RGB", (width // 2, height // 2), colour), box)
    output = io.BytesIO()
    picture.save(output, "JPEG", quality=95)
    return ffmpeg("-f", "mjpeg", "-i", "-", "-pix_fmt", "yuvj420p", "-huffman", "0", "-f", "mjpeg", "-", input=output.getvalue())


def dominant(picture):
    red, green, blue = (sum(channel) / len(channel) for channel in zip(*picture.getdata()))
    return {(1, 0, 0): "red", (0, 1, 0): "lime", (0, 0, 1): "blue", (1, 1, 1): "white"}[tuple(int(c > 128) for c in (red, green, blue))]


@pytest.fixture
def live(server, cameras):
    """A server with a moving H.264 camera, and the camera's id."""
    server.configure(cameras.rtsp("--gop", "10"), mobile=True)
    server.start()
    server.wait_for_picture(server.guids()[0])
    return camera_id(server.guids()[0])


@pytest.fixture
def recorded(server, cameras):
    """A server that records a moving H.264 camera in Paris, its camera id and 60 recorded frames."""
    server.environment["TZ"] = "Europe/Paris"
    server.configure(cameras.rtsp("--gop", "10"), continuous=True, mobile=True)
    server.start()
    return camera_id(server.guids()[0]), server.wait_for_recording(server.guids()[0], 60)


def test_base_functions_and_sessions(server, cameras):
    server.configure(cameras.mjpeg(), mobile=True)
    server.start()
    assert f'data-port="{server.mobile_port}"' in server.get("/", None).body.decode()
    with MobileClient(server.mobile_port) as client:
        version = client.version()
        assert client.version(version=0) == version
        assert client.server_information() == (23, *version) == client.server_information(b"\xff\x01\x02\x03")
        assert client.server_flags() == 0
        assert client.status() == ([False] * 4, 0, [0] * 5)
        assert not client.login(USER, "wrong")
        assert client.login(USER, PASSWORD, version=0)
        assert [client.open_session(id) for id in range(256)] == [0] * 256
        assert client.open_session(1000) == 1
        assert client.close_session(5) == client.close_session(6) == 0
        assert client.open_session(300) == client.open_session(300) == 0
        assert client.close_session(300) == client.close_session(300) == 0
        assert client.close_session(300) == 1
        assert [camera.name for camera in client.cameras()] == ["cam0"]

    with MobileClient(server.mobile_port) as whole, MobileClient(server.mobile_port) as split:
        for client, one_by_one in ((whole, False), (split, True)):
            assert client.login(USER, PASSWORD, one_by_one=one_by_one)
            client.call(3, bytes([0]) + i32(4), one_by_one=one_by_one)
            assert client.receive(5) == b"\0" + i32(4)
        assert whole.cameras() == split.cameras()
    wait_until(lambda: server.audit_lines().count(f"Network disconnection user '{USER}'") == 3, "three disconnections")


def test_live_images_as_jpeg_and_as_tiles(server, live):
    with connect(server) as client:
        jpeg = wait_until(lambda: (p := client.image_ex(SESSION, live, codec=0)).status == IMAGE and p, "a live JPEG")
        assert (jpeg.codec, jpeg.image_id, len(jpeg.tiles)) == (0, 0, 1)
        assert decode(jpeg.tiles[0].jpeg).size == (jpeg.width, jpeg.height) == (320, 240)
        # Until the camera sends a newer picture, the session has had the latest one.
        wait_until(lambda: client.image_ex(SESSION, live, codec=0).status == NO_NEWER, "no newer picture")
        newer = wait_until(lambda: (p := client.image_ex(SESSION, live, codec=0)).status == IMAGE and p, "a newer picture")
        assert newer.time > jpeg.time

        key = client.image(SESSION, live, width=320, height=240)
        assert (key.status, [(tile.x, tile.y) for tile in key.tiles]) == (IMAGE, [(0, 0)])
        canvas = decode(key.tiles[0].jpeg)
        assert canvas.size == (320, 240)
        known = key.image_id
        for _ in range(5):
            delta = client.image(SESSION, live, known=known, width=320, height=240)
            known = delta.image_id
            paste(canvas, delta.tiles)
        fresh = client.image(SESSION, live, known=0, width=320, height=240)
        assert len(fresh.tiles) == 1 and decode(fresh.tiles[0].jpeg).size == (320, 240)
        assert difference(paste(canvas, []), decode(fresh.tiles[0].jpeg)) < 40

        assert client.image(SESSION, camera_id("1-2")).status == NO_IMAGE
        assert client.image_ex(SESSION, camera_id("1-2")).status == 3


def test_framing_zoom_and_rotation(server, cameras):
    camera = cameras.mjpeg()
    camera.jpeg = four_colours()
    server.configure(camera, mobile=True)
    server.start()
    server.wait_for_picture(server.guids()[0])
    # Function 23 cuts a square for a square window: 1/zoom of the picture's width, from the picture turned clockwise.
    cases = [
        ({"zoom": 2, "x": 250, "y": 250}, "red", (160, 160)),
        ({"zoom": 2, "x": 250, "y": 250, "rotation": 1}, "blue", (160, 160)),
        ({"zoom": 2, "x": 750, "y": 750}, "white", (160, 160)),
        ({"zoom": 4, "x": 0, "y": 1000, "rotation": 2}, "lime", (80, 80)),
    ]
    with connect(server) as client:
        for framing, colour, size in cases:
            ask = lambda: client.image_ex(SESSION, camera_id(server.guids()[0]), width=1000, height=1000, **framing)  # noqa: E731
            picture = wait_until(lambda: (p := ask()).status == IMAGE and p, "a newer picture")
            image = decode(picture.tiles[0].jpeg)
            assert (dominant(image), image.size, (picture.width, picture.height)) == (colour, size, size), framing
        # Function 22 fills the window, with bands where the picture does not.
        fitted = decode(client.image(SESSION, camera_id(server.guids()[0]), width=320, height=320).tiles[0].jpeg)
        assert fitted.size == (320, 320)
        assert all(max(pixel) < 30 for pixel in fitted.crop((0, 0, 320, 38)).getdata())
        assert dominant(fitted.crop((0, 45, 150, 150))) == "red"


def test_recorded_images_by_time_span_and_reference(server, recorded):
    camera, frames = recorded
    keys = [index for index, frame in enumerate(frames) if frame.is_key]
    k = 25
    times = [local_ms(frame.time) for frame in frames]
    with connect(server) as client:
        for mode, at, expected in ((5, times[k], k), (7, times[k] + 1, k), (1, times[k], k + 1), (2, times[k], k - 1)):
            picture = client.image_ex(SESSION, camera, mode=mode, time=at)
            assert (picture.status, picture.time) == (IMAGE, times[expected]), mode
            assert client.image(SESSION, camera, mode=mode, time=at).time == times[expected]

        client.set_span(SESSION, times[10], times[50], 4)
        middle = client.image_ex(SESSION, camera, mode=6, time=2)
        # The server finds the place in the span in 100 ns units, so the frames are compared at that precision too.
        place = times[10] * 10_000 + 2 * (times[50] - times[10]) * 10_000 // 4
        exact = [t * 10_000 + (frame.time - FILETIME_OF_1970) % 10_000 for t, frame in zip(times, frames)]
        assert middle.time == min(t for t, e in zip(times, exact) if e >= place)
        assert client.image_ex(SESSION, camera, mode=6, time=4).status == NO_IMAGE
        assert client.image_ex(SESSION, camera, mode=6, time=-1).status == NO_IMAGE

        before = client.image_ex(SESSION, camera, mode=8, time=times[k] + 1)
        after = client.image_ex(SESSION, camera, mode=9, time=times[k] + 1)
        assert before.time == times[max(key for key in keys if key <= k)]
        assert after.time == times[min(key for key in keys if key > k)]
        assert client.image_ex(SESSION, camera, mode=5, time=times[-1] + 3_600_000).status == NO_IMAGE
    wait_until(lambda: any(f"Network user '{USER}' read data 'cam0'" in line for line in server.audit_lines()), "event 105")


def test_push_as_jpeg_and_as_tiles(server, live):
    with connect(server, session=None) as client:
        client.push(0, 0, live, 1)
        pushed = [client.read_pushed() for _ in range(3)]
        assert all(picture.codec == 0 and decode(picture.tiles[0].jpeg).size == (320, 240) for picture in pushed)

        # Decoded and framed; pictures of 160 x 160 or less always go whole, so this one is not zoomed.
        client.push(1, 1, live, 1, width=1000, height=1000, rotation=1)
        first = client.read_pushed()
        while first.codec != 1:  # what was under way when the request came
            first = client.read_pushed()
        assert (first.width, first.height, [(t.x, t.y) for t in first.tiles]) == (240, 320, [(0, 0)])
        assert decode(first.tiles[0].jpeg).size == (240, 320)
        # Then only what changed: the moving ball is smaller than the picture.
        later = wait_until(lambda: (p := client.read_pushed()).tiles and p, "a picture that changed")
        assert all(decode(tile.jpeg).size != (240, 320) for tile in later.tiles)

        assert client.stop_push(live) == 0
        client.push(0, 0, camera_id("1-2"), 1)
        assert client.read_status() == 2
    wait_until(lambda: sum("stop stream 'cam0'" in line for line in server.audit_lines()) == 2, "two stops")

    # The server stops in good order while it pushes.
    with connect(server, session=None) as client:
        client.push(1, 1, live, 1, zoom=2)
        assert client.read_pushed().codec == 1
        server.stop()


def test_push_needs_a_stream_for_mobiles(server, cameras):
    server.configure(cameras.mjpeg(), decode=False, mobile=True)
    server.start()
    with connect(server, session=None) as client:
        client.push(0, 0, camera_id(server.guids()[0]), 1)
        assert client.read_status() == 4


def test_video_export_and_downloads(server, recorded, tmp_path):
    camera, frames = recorded
    export = server.storage / "export"
    with connect(server) as client:
        assert client.image_ex(SESSION, camera, mode=5, time=local_ms(frames[5].time)).status == IMAGE
        first = client.export_start(SESSION, local_ms(frames[5].time))
        assert first.time == local_ms(frames[5].time) and len(first.tiles) == 1
        nexts = [client.export_next(SESSION) for _ in range(10)]
        assert [frame.time for frame in nexts] == [local_ms(frame.time) for frame in frames[6:16]]
        name = client.export_end(SESSION)
        stamp = datetime.fromtimestamp(local_ms(frames[5].time) / 1000, timezone.utc)
        assert name == f"{USER} - cam0 - {stamp:%Y_%m_%d_%Hh%Mm%Ss}_{stamp.microsecond // 1000:03d}ms.avi"
        probe = json.loads(subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_streams", "-of", "json", export / name],
                                          capture_output=True, check=True, timeout=PATIENCE).stdout)["streams"][0]
        assert (probe["codec_name"], probe["nb_read_frames"]) == ("mjpeg", "11")
        period_us = (frames[15].time - frames[5].time + 50) // 100  # 11 frames, 10 intervals of 100 ns units, rounded
        assert Fraction(probe["r_frame_rate"]) == Fraction(1_000_000, max(30_000, min(1_000_000, period_us)))

        picture = client.image_export(SESSION, camera, local_ms(frames[20].time))
        assert picture.endswith(".jpg")
        content = (export / picture).read_bytes()
        chunks = [client.file_open(SESSION, picture)]
        progress = [0]
        while progress[-1] != 100:
            chunk, done = client.file_read(SESSION)
            chunks.append(chunk)
            progress.append(done)
        size = len(content)
        assert b"".join(chunks) == content
        assert [len(chunk) for chunk in chunks] == [min(8192, size - start) for start in range(0, size, 8192)] + [0] * (size <= 8192)
        assert progress[1:] == [min(size, 8192 * (index + 2)) * 100 // size for index in range(len(progress) - 1)]
        assert client.file_read(SESSION) == (b"", 100)
        assert decode(content).size[0] == 320

        (export / "folder").mkdir()
        (export / "link").symlink_to(export / picture)
        for refused in ("../x", "a/b", ".", "..", "folder", "link", "", "c:x", f"{picture}\0"):
            assert client.file_open(SESSION, refused) == b"", refused
            assert client.file_read(SESSION) == (b"", 0)

    # A client that goes away in the middle of an export leaves a file that players read.
    with connect(server) as client:
        client.image_ex(SESSION, camera, mode=5, time=local_ms(frames[30].time))
        client.export_start(SESSION, local_ms(frames[30].time))
        client.export_next(SESSION)
    downloads = lambda: sum(f"export file '{picture}'" in line for line in server.audit_lines())  # noqa: E731
    assert wait_until(downloads, "the download event") == 1
    wait_until(lambda: len(list(export.glob("*.avi"))) == 2, "the second file")
    second = next(path for path in export.glob("*.avi") if path.name != name)
    wait_until(lambda: subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-show_entries", "stream=nb_read_frames", "-of", "csv=p=0",
                                       second], capture_output=True, timeout=PATIENCE).stdout.strip() == b"2", "a readable file")


def test_ptz_and_points(server, tmp_path):
    log = tmp_path / "onvif.log"
    command = ["/usr/bin/python3", "-B", "-u", PEERS_DIR / "onvif_camera.py", "--password", "secret", "--uri", "rtsp://127.0.0.1:1"]
    with log.open("w") as output, popen(command, stdin=subprocess.PIPE, stdout=output) as onvif:
        try:
            port = wait_until(lambda: log.read_text().split()[1:2], "the camera")[0]
            server.configure(f"onvif://admin:secret@127.0.0.1:{port}", switch=True, mobile=True,
                             limited=[(LIMITED, LIMITED_PASSWORD, "live,consultation,exportation")])
            server.start()
            with connect(server, LIMITED, LIMITED_PASSWORD) as limited, connect(server) as client:
                camera = client.cameras()[0].id
                limited.ptz(camera, 1, 100, 100, 0)
                client.ptz(camera, 7, 100, 100, 0)
                client.ptz(camera, 1, 250, -100, 0)
                wait_until(lambda: "RelativeMove 0.250000 -0.100000" in log.read_text(), "the move")
                assert "RelativeMove 0.100000" not in log.read_text()
        finally:
            onvif.kill()
    ptz_lines = wait_until(lambda: [line for line in server.audit_lines() if " PTZ " in line], "the PTZ line")
    assert len(ptz_lines) == 1 and f"user '{USER}'" in ptz_lines[0]

    with connect(server, LIMITED, LIMITED_PASSWORD) as limited, connect(server) as client:
        points = {name: point for point in client.points() for name in ("switch", "lamp") if name in point.name}
        # The switch is a virtual input, the lamp the output that follows it; both logic.
        assert points["switch"].type & 3 == 0 and points["lamp"].type & 3 == 1
        assert points["switch"].rights == points["lamp"].rights == 7
        switch, lamp = points["switch"].id, points["lamp"].id
        limited.io_write(SESSION, switch, 1)
        assert limited.io_read(SESSION, switch) in (None, (0, 0))
        for written, state in ((-1, 1), (0, 0), (5, 1)):  # a logic point holds 0 or 1
            client.io_write(SESSION, switch, written)
            wait_until(lambda: client.io_read(SESSION, switch) == (0, state), f"the switch after {written}")
            wait_until(lambda: client.io_read(SESSION, lamp) == (0, state), f"the lamp after {written}")
        writes = lambda: [line for line in server.audit_lines() if f"user '{USER}' write i/o 'vinput.\"switch\"'" in line]  # noqa: E731
        taken = [line.rsplit(" to ", 1)[-1] for line in wait_until(lambda: len(writes()) == 3 and writes(), "the audit lines")]
        assert taken == ["'1'", "'0'", "'1'"], taken
        assert limited.io_read(SESSION, lamp) == (0, 1)
        assert {point.rights for point in limited.points()} == {3}


def test_rights_hold_per_account(server, cameras):
    """For every function: the refusal form where a right is lacking, data where the full account asks the same."""
    server.environment["TZ"] = "Europe/Paris"
    server.configure(cameras.rtsp("--gop", "10"), cameras.mjpeg(), continuous=True, switch=True, mobile=True,
                     limited=[(LIMITED, LIMITED_PASSWORD, "live")])
    server.start()
    frames = server.wait_for_recording(server.guids()[0], 30)
    cam0, cam1 = (camera_id(guid) for guid in server.guids())
    at = local_ms(frames[10].time)
    export = server.storage / "export"

    def open_client(kind):
        client = MobileClient(server.mobile_port, timeout=PATIENCE)
        if kind in ("full", "failed"):
            assert client.login(USER, PASSWORD)
        if kind == "limited":
            assert client.login(LIMITED, LIMITED_PASSWORD)
        if kind == "failed":
            assert not client.login(USER, "wrong")
        assert client.open_session(SESSION) == 0
        return client

    def ask(client, camera, download):
        live = wait_until(lambda: (p := client.image_ex(SESSION, camera)).status != NO_NEWER and p, "an answer").status
        client.push(0, 0, camera, 1)
        push = client.read_pushed()
        if not isinstance(push, int):
            push = client.stop_push(camera) == 0 and IMAGE
        client.image_ex(SESSION, camera, mode=5, time=at)  # names the camera for the export
        exported = client.export_start(SESSION, at)
        if exported:
            client.export_next(SESSION)
            client.export_end(SESSION)
        return {
            "cameras": sorted(c.name for c in client.cameras()),
            "points": len(client.points()),
            "live": live,
            "recorded": client.image(SESSION, camera, mode=5, time=at).status,
            "push": push,
            "graph": client.event_graph(SESSION, camera, at, at + 1000).reached == at + 1000,
            "export": exported is not None,
            "image export": client.image_export(SESSION, camera, at),
            "download": bool(download and client.file_open(SESSION, download)),
        }

    refused = {"recorded": NO_IMAGE, "graph": True, "export": False, "image export": "", "download": False}
    with open_client("full") as client:
        full = ask(client, cam0, None)
    assert full["export"] and full["image export"] and full["recorded"] == full["live"] == full["push"] == IMAGE
    assert full["cameras"] == ["cam0", "cam1"] and full["points"] > 0
    files = sorted(export.iterdir())
    expected = {
        ("none", cam0): {"cameras": [], "points": 0, "live": NO_IMAGE, "push": 3, **refused},
        ("failed", cam0): {"cameras": [], "points": 0, "live": NO_IMAGE, "push": 3, **refused},
        ("limited", cam0): {"cameras": ["cam0"], "points": full["points"], "live": IMAGE, "push": IMAGE, **refused},
        ("limited", cam1): {"cameras": ["cam0"], "points": full["points"], "live": NO_IMAGE, "push": 3, **refused},
    }
    for (kind, camera), wanted in expected.items():
        with open_client(kind) as client:
            assert ask(client, camera, full["image export"]) == wanted, (kind, camera)
    assert sorted(export.iterdir()) == files
    lines = server.audit_lines()
    assert not any(f"user '{LIMITED}'" in line and any(what in line for what in ("export", "read data", "graph")) for line in lines)


def test_a_login_name_beyond_latin_1(server, cameras):
    """The server's names are Windows-1252, and a client writes them in UTF-8."""
    name = "Zoé 5 € l'œuf…"
    server.configure(cameras.mjpeg(), mobile=True, limited=[(name, "pw-of-Zoe-2718", "live")])
    server.start()
    with MobileClient(server.mobile_port, timeout=PATIENCE) as client:
        assert client.login(name, "pw-of-Zoe-2718")
        assert client.open_session(SESSION) == 0
        assert [camera.name for camera in client.cameras()] == ["cam0"]
    with MobileClient(server.mobile_port, timeout=PATIENCE) as client:
        assert not client.login(name.replace("€", "?"), "pw-of-Zoe-2718")


def test_a_user_downloads_only_the_exports_it_may_see(server, cameras):
    """The limited account may export cam0 only: by name it gets its own exports and those of cam0, nothing else."""
    server.environment["TZ"] = "Europe/Paris"
    server.configure(cameras.rtsp("--gop", "10"), cameras.rtsp("--gop", "10"), continuous=True, mobile=True,
                     limited=[(LIMITED, LIMITED_PASSWORD, "live,consultation,exportation")])
    server.start()
    cam0, cam1 = (camera_id(guid) for guid in server.guids())
    at = [local_ms(server.wait_for_recording(guid, 20)[10].time) for guid in server.guids()]
    export = server.storage / "export"

    def make_exports(client, camera, time):
        picture = client.image_export(SESSION, camera, time)
        client.image_ex(SESSION, camera, mode=5, time=time)  # names the camera of the video export
        assert client.export_start(SESSION, time)
        client.export_next(SESSION)
        return picture, client.export_end(SESSION)

    with connect(server) as full, connect(server, LIMITED, LIMITED_PASSWORD) as limited:
        full_cam0 = make_exports(full, cam0, at[0])
        full_cam1 = make_exports(full, cam1, at[1])
        own_cam0 = make_exports(limited, cam0, at[0])
        assert all(full_cam0 + full_cam1 + own_cam0) and full_cam1[0].startswith("cam1")
        (export / "notes.txt").write_bytes(b"no export")
        cases = [
            (full_cam1[0], False, "the image of a camera it may not export"),
            (full_cam1[1], False, "another user's video of a camera it may not export"),
            (full_cam0[0], True, "the image of a camera it may export"),
            (full_cam0[1], True, "another user's video of a camera it may export"),
            (own_cam0[0], True, "its own image"),
            (own_cam0[1], True, "its own video"),
            ("notes.txt", False, "a file that is no export"),
        ]
        for name, allowed, case in cases:
            content = (export / name).read_bytes()[:8192]
            assert limited.file_open(SESSION, name) == (content if allowed else b""), case
            assert full.file_open(SESSION, name) == (content if name != "notes.txt" else b""), case


HOSTILE = [
    ("garbage, then a request", b"\x00\xffoozk" + header(2), "answered"),
    ("version 7", b"ozku\x07\x00\x02", "closed"),
    ("type 5", b"ozku\x02\x05\x02", "closed"),
    ("code 99 without session", header(99), "closed"),
    ("code 99 in a session", header(99, SESSION), "closed"),
    ("an unknown session", header(22, 12345), "closed"),
    ("session operation 2", header(3) + b"\x02" + i32(1), "closed"),
    ("22 of width 5000", header(22, SESSION) + image_arguments(1, 0, 0, 0, 0, width=5000), "closed"),
    ("35 of 0 x 0", header(35, SESSION) + i32(0) + i64(0) + i16(0) + i16(0), "closed"),
    ("35 of 65535 x 65535", header(35, SESSION) + i32(0) + i64(0) + i16(-1) + i16(-1), "closed"),
    ("a name that is no UTF-8", header(0) + text(b"\x80bc") + text(""), "closed"),
    ("a name cut short", header(0) + text(b"\xc3") + text(""), "closed"),
    ("a count beyond what is sent", header(0) + i16(30000) + b"abc", "silent"),
]


def run_hostile_round(server):
    for name, data, outcome in HOSTILE:
        with connect(server, session=SESSION) as client:
            client.send(data)
            if outcome == "answered":
                client.expect_header(2)
                client.receive(3)
            elif outcome == "closed":
                assert client.is_closed(), name
    with connect(server) as client:
        assert client.version()


def test_hostile_input_closes_only_its_own_connection(server, cameras):
    server.configure(cameras.mjpeg(), mobile=True)
    server.start()
    with connect(server) as bystander:
        run_hostile_round(server)
        assert bystander.version() and bystander.cameras()

        # At most 32 connections from one address that have not logged in: the one beyond takes the place of the quietest
        # of them, and the others go on. The bystander, logged in, counts toward the listener's cap only.
        held = []
        try:
            while len(held) < 32:
                client = MobileClient(server.mobile_port)
                try:
                    client.version()
                    held.append(client)
                except Closed:  # one of the closed connections above still counted
                    client.close()
            held.append(MobileClient(server.mobile_port))
            assert held[-1].version(), "the one beyond is served"
            closed = []
            for index, client in enumerate(held):
                with contextlib.suppress(Closed, OSError):
                    client.version()
                    continue
                closed.append(index)
            # None, when the quietest was one of the closed connections above whose end the server had not seen yet.
            assert closed in ([], [0]), closed
            assert bystander.version()
        finally:
            for client in held:
                client.close()
        with MobileClient(server.mobile_port) as client:
            assert client.version()
    log = html.unescape(server.log())
    for reason in ("unknown type code in version 2", "session ID not found", "parametre incorrect dans la fonction 22",
                   "text that is no UTF-8", "bytes before a request skipped",
                   "the most for one address: the quietest of them make room for its new ones from now on"):
        assert reason in log, reason


@pytest.mark.skipif(BIN_DIR.parent.name in ("asan", "tsan"), reason="a sanitizer holds freed memory back, and checks leaks itself")
def test_hostile_input_leaves_memory_flat(server, cameras):
    server.configure(cameras.mjpeg(), mobile=True)
    server.start()
    assert server.memory_growth_kb(run_hostile_round) < 8 * 1024


def test_the_port_is_checked_and_can_be_off(server, cameras):
    server.configure(cameras.mjpeg(), mobile=True)
    result = server.try_start_with_port_taken(server.mobile_port)
    assert result.returncode == 3 and "mobile" in result.stderr
    server.start()
    assert server.mobile_port in server.listening_ports()
    server.stop()

    server.configure(cameras.mjpeg())  # MOBILE_ACTIVE 0
    server.start()
    assert server.native_port in server.listening_ports() and 60001 not in server.listening_ports()


def test_a_push_client_that_stops_reading_is_dropped(server, cameras):
    server.configure(cameras.rtsp("--size", "1280x720", "--pattern", "snow"), mobile=True)
    server.start()
    server.wait_for_picture(server.guids()[0])
    camera = camera_id(server.guids()[0])
    with MobileClient(server.mobile_port, receive_buffer=4096) as stalled, connect(server) as bystander:
        assert stalled.login(USER, PASSWORD)
        stalled.push(1, 0, camera, 1)
        stopped = lambda: any("stop stream 'cam0'" in line for line in server.audit_lines())  # noqa: E731
        wait_until(lambda: bystander.version() and stopped(), "the drop")
        # Dropped for being slow, it is reset: it finds the end after what its own buffer holds.
        with pytest.raises(ConnectionResetError):
            while stalled.socket.recv(1 << 20):
                pass
        assert bystander.image(SESSION, camera).status == IMAGE


def test_motion_in_one_corner(server, cameras, tmp_path):
    """A white square blinks in the top left corner of a black picture, and the motion detection records every picture."""
    clip = blinking_corner_clip(tmp_path / "blink.h264")
    server.environment["TZ"] = "Europe/Paris"
    server.configure(cameras.rtsp("--clip", clip), continuous=True, mobile=True)
    server.start()
    camera = camera_id(server.guids()[0])
    frames = server.wait_for_recording(server.guids()[0], 60)
    start, end = local_ms(frames[0].time), local_ms(frames[-1].time)
    corner = [(row, column) for row in range(7) for column in range(10)]
    opposite = [(29 - row, 39 - column) for row, column in corner]
    with connect(server) as client:
        client.set_mask(SESSION, corner)
        graph = wait_until(lambda: (g := client.event_graph(SESSION, camera, start, end)).points and g, "motion in the corner")
        assert all(start <= time <= end and 16 <= level <= 127 for time, level in graph.points)
        client.set_mask(SESSION, opposite)
        quiet = client.event_graph(SESSION, camera, start, end)
        assert quiet.points == [] and quiet.reached == end

        # Without a session mask, the search square of (x, y) is centred on (x, 1000 - y).
        assert client.open_session(SESSION + 1) == 0
        hit = client.image_ex(SESSION + 1, camera, mode=3, time=start, x=50, y=950, zoom=8)
        assert hit.status == IMAGE and hit.tiles and start <= hit.time <= end + 2000
        miss = client.image_ex(SESSION + 1, camera, mode=3, time=start, x=50, y=50, zoom=8)
        assert miss.status == NO_IMAGE or (miss.image_id == 0 and miss.tiles == [])
        wait_until(lambda: any("read event graph 'cam0'" in line for line in server.audit_lines()), "event 106")

        # The server stops in good order while a search runs.
        client.send(header(23, SESSION + 1) + image_arguments(1, camera, 0, 3, start, x=50, y=50, zoom=8))
        server.stop()


def run_tile_clients(server, camera, clients, seconds):
    """Clients that each ask for live tiles without pause for a while, all at once, then go."""
    def ask():
        with connect(server) as client:
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                assert client.image_ex(SESSION, camera, width=320, height=240).status in (IMAGE, NO_NEWER)

    threads = [threading.Thread(target=ask) for _ in range(clients)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()


@pytest.mark.skipif(BIN_DIR.parent.name in ("asan", "tsan"), reason="a sanitizer holds freed memory back, and checks leaks itself")
def test_memory_returns_after_a_burst_of_clients(server, cameras):
    """Each client has a thread, and so an arena of the allocator: what they used must go back once they have gone. They all come
    from loopback, so the cap of one address is raised above their count."""
    server.write_setup(more="[Network]\nMaxConnectionsPerAddress=64\n")
    server.configure(cameras.rtsp("--gop", "10"), mobile=True)
    server.start()
    server.wait_for_picture(server.guids()[0])
    camera = camera_id(server.guids()[0])
    run_tile_clients(server, camera, 2, 1)
    before = server.resident_kb()
    for _ in range(2):
        run_tile_clients(server, camera, 40, 3)
    wait_until(lambda: server.resident_kb() <= before * 1.25, f"the memory to come back to {before} kB within 25 %")
