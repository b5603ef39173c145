"""The vision V3 protocol of the real server, through a client written from docs/vision-protocol.md that shares no code with it."""

import io
import socket
import subprocess

import pytest
from harness import BIN_DIR, PATIENCE, PEERS_DIR, popen, wait_until
from PIL import Image
from server_fixture import PASSWORD, USER, blinking_corner_clip, ffmpeg
from vision_client import Closed, VisionClient, camera_id, decode_hits, frame, mask, u32

LIMITED, LIMITED_PASSWORD = "bob", "limited-7"
TWO_MS = 20_000


def connect(server, user=USER, password=PASSWORD):
    client = VisionClient(server.vision_port, timeout=PATIENCE)
    if user:
        assert client.login(user, password)
    return client


def size(jpeg):
    return Image.open(io.BytesIO(jpeg)).size


def mjpeg_of(width, height):
    return ffmpeg("-f", "lavfi", "-i", f"testsrc2=s={width}x{height}", "-frames", "1", "-pix_fmt", "yuvj420p", "-huffman", "0",
                  "-f", "mjpeg", "-")


def test_the_port_is_off_by_default_and_checked(server, cameras):
    server.configure(cameras.mjpeg())
    server.start()
    assert 60000 not in server.listening_ports()
    server.stop()

    server.configure(cameras.mjpeg(), vision=True)
    result = server.try_start_with_port_taken(server.vision_port)
    assert result.returncode == 2 and "vision V3" in result.stderr
    server.start()
    assert server.vision_port in server.listening_ports()


def test_base_commands_login_and_lists(server, cameras):
    server.configure(cameras.mjpeg(), cameras.mjpeg(), cameras.mjpeg(), vision=True, switch=True,
                     limited=[(LIMITED, LIMITED_PASSWORD, "live")])
    server.start()
    ids = [camera_id(guid) for guid in server.guids()]
    with VisionClient(server.vision_port) as client:
        version = client.version()
        assert version >> 24 > 0
        assert client.invert(b"\x00\x0f\xff") == b"\xff\xf0\x00"
        assert client.invert(b"\x01", count=0xFFFFFFFF) == b""
        assert client.cameras() == []  # no login yet
        assert not client.login(USER, "wrong")
        assert client.cameras() == []
        assert client.login(USER, PASSWORD)
        listed = client.cameras(capacity=2)
        assert [id for id, _ in listed] == ids[:2]
        assert all(len(name) == 50 and name.rstrip(b"\0") == b"cam%d" % i for i, (_, name) in enumerate(listed))

        assert [id for id, _ in client.user_cameras(USER, PASSWORD)] == ids
        assert [flags for _, _, flags in client.user_cameras_rights(USER, PASSWORD)] == [11] * 3  # the account has no PTZ right on these
        assert client.camera_access(USER, PASSWORD, ids[0]) == 1
        assert client.object_rights(USER, PASSWORD, ids[1]) == 11

        assert client.user_cameras(LIMITED, LIMITED_PASSWORD) == []
        assert client.user_cameras_rights(LIMITED, LIMITED_PASSWORD) == [(ids[0], "cam0", 1)]
        assert client.camera_access(LIMITED, LIMITED_PASSWORD, ids[0]) == 0
        assert client.object_rights(LIMITED, LIMITED_PASSWORD, ids[1]) == 0
        assert client.user_cameras(USER, "wrong") == [] and client.object_rights(USER, "wrong", ids[0]) == 0

        points = {point.name: point for point in client.points(USER, PASSWORD)}
        switch = points["switch"].id
        assert points["switch"].type[0] == 0 and points["switch"].flags == 3
        state = lambda: client.set_point(USER, PASSWORD, 0, 1)[1][switch]  # noqa: E731
        assert client.set_point(USER, PASSWORD, 0, 1)[0] == 1
        for _ in range(2):  # the same value each time: a bistable input changes state
            former = state()
            assert client.set_point(USER, PASSWORD, switch, 0)[0] == 1
            wait_until(lambda: state() != former, "the switch to change")
        with connect(server, LIMITED, LIMITED_PASSWORD) as limited:
            assert [(id, name.rstrip(b"\0")) for id, name in limited.cameras()] == [(ids[0], b"cam0")]  # the one it may watch
            former = state()
            first, states = limited.set_point(LIMITED, LIMITED_PASSWORD, switch, 1)  # without the PTZ right
            assert (first, states[switch]) == (1, former) and state() == former
    writes = lambda: [line for line in server.audit_lines() if "write i/o 'vinput.\"switch\"'" in line]  # noqa: E731
    assert len(wait_until(lambda: len(writes()) >= 2 and writes(), "the audit lines of the writes")) == 2
    assert all(f"user '{USER}'" in line for line in writes())


def test_a_pulse_input_takes_any_value_but_0_as_1(server, cameras):
    server.configure(cameras.mjpeg(), vision=True, pulse=True, switch=True)
    server.start()
    with connect(server) as client:
        points = {point.name: point for point in client.points(USER, PASSWORD)}
        bell, chime, switch, lamp = (points[name].id for name in ("bell", "chime", "switch", "lamp"))
        assert (points["bell"].type[0], points["bell"].type[2]) == (0, 0)  # a virtual input, and a pulse
        seen = set()

        def states():
            listed = client.set_point(USER, PASSWORD, 0, 0)[1]
            seen.add(listed[bell])
            return listed

        client.set_point(USER, PASSWORD, bell, 0)  # a rise counts from a defined rest
        wait_until(lambda: states()[bell] == 0, "the bell at rest")
        seen.clear()  # undefined, -1, until then
        def settled(chimed):
            """The cycle that saw the pulse has ended: a pulse written before the bell is back at rest would be absorbed."""
            listed = states()
            return listed[chime] == chimed and listed[bell] == 0

        def next_cycle():
            """A whole cycle has begun since: the toggle has seen the bell at rest, so the next pulse is a rise of its own and
            not the same press held on, which a loaded machine's late cycle would otherwise make of it. A write turns the
            switch over, and the lamp follows it in the next cycle."""
            former = states()[lamp]
            client.set_point(USER, PASSWORD, switch, 1)
            wait_until(lambda: states()[lamp] != former, "the lamp to follow the switch")

        for written, chimed in ((-1, 1), (5, 0)):  # every rise of the bell toggles the chime
            assert client.set_point(USER, PASSWORD, bell, written)[0] == 1
            wait_until(lambda: settled(chimed), f"the chime after {written}, and the bell at rest")
            next_cycle()
        assert seen <= {0, 1}, seen
    writes = lambda: [line for line in server.audit_lines() if "write i/o 'vinput.\"bell\"'" in line]  # noqa: E731
    assert all("to '1'" in line for line in wait_until(lambda: len(writes()) == 3 and writes()[1:], "the audit lines")), writes()


def test_reserved_and_unknown_commands(server, cameras):
    server.configure(cameras.mjpeg(), vision=True)
    server.start()
    with connect(server) as client:
        fixed = {1023: b"\0" * 4, 1027: u32(4) + b"\0" * 4, 1028: u32(0), 1033: u32(0), 1037: b"\0" * 4, 1043: b"\0" * 4}
        for command, answer in fixed.items():
            assert client.call(command, b"\x07" * 40).payload == answer, command
        time = 0x01D9_0000_1234_5678
        assert client.call(1020, b"\0" * 154 + time.to_bytes(8, "little")).payload == time.to_bytes(8, "little") + b"\0" * 4
        for command in (999, 1017, 1044):
            client.send(frame(command))
            assert client.is_silent()
        assert client.call(1013, tag=0xDEADBEEF).u32() == client.version()


def test_live_images_reduced_new_and_tiles(server, cameras):
    camera = cameras.mjpeg()
    camera.jpeg = mjpeg_of(1280, 720)
    server.configure(camera, vision=True)
    server.start()
    server.wait_for_picture(server.guids()[0])
    id = camera_id(server.guids()[0])
    with connect(server) as client:
        jpeg = wait_until(lambda: client.live(id), "a live image")
        assert jpeg == camera.jpeg  # no overlay: the camera's own bytes
        assert size(client.live(id, command=1003)) == (1280, 720)
        for wanted, width in ((640, 640), (500, 320), (100, 160), (2000, 1280)):
            assert size(client.live_reduced(id, wanted))[0] == width, wanted
        assert client.live(id + 1) == b""

        first = client.tiles(id, 1280, 0)
        assert first.key == 1 and first.tiles and size(first.tiles[0].jpeg) == (1280, 720)
        again = client.tiles(id, 1280, first.image_id)
        assert again.key == 0
        assert client.tiles(id, 1280, again.image_id ^ 1).key == 1
        reduced = client.tiles(id, 640, 0)
        assert reduced.key == 1 and size(reduced.tiles[0].jpeg) == (640, 360)
        state, tiles = client.tiles_state(id, 0)
        assert state == 1 and size(tiles.tiles[0].jpeg) == (1280, 720)
        assert client.tiles_state(id + 1, 0)[0] == 0

        state, new, image = client.new_image_state(id)
        assert (state, new) == (1, 1) and image
        assert client.new_image_state(id + 1)[:2] == (0, 1)

        reference = client.reference(id, 0)
        assert client.reference(id, len(reference)) == b""
        assert client.ptz_info(id) == [0]
        assert client.ptz_info(id + 1) == []


def test_a_refused_camera_answers_as_an_unknown_one(server, cameras):
    server.configure(cameras.mjpeg(), cameras.mjpeg(), vision=True, limited=[(LIMITED, LIMITED_PASSWORD, "live")])
    server.start()
    server.wait_for_picture(server.guids()[0])
    server.wait_for_picture(server.guids()[1])
    first, second = (camera_id(guid) for guid in server.guids())
    unknown = first ^ second ^ 0x5A5A

    def answers(client, id):
        return (bool(client.live(id)), bool(client.live_reduced(id, 100)), client.ptz_info(id), client.new_image_state(id)[0],
                client.tiles(id, 1280, 0).tiles != [], client.image_at(id, 1 << 60, -1)[0],
                client.activity_search(id, 1 << 60, -1, mask(*[(c, r) for c in range(40) for r in range(30)]))[1],
                client.activity_levels(id, 0, 1 << 60, 0, mask((0, 0)))[1])

    with VisionClient(server.vision_port) as anonymous, connect(server, LIMITED, LIMITED_PASSWORD) as limited, connect(server) as full:
        nothing = answers(full, unknown)
        assert nothing == (False, False, [], 0, False, b"", b"", [])
        wait_until(lambda: answers(full, first)[0], "a live image")
        assert answers(anonymous, first) == nothing
        assert answers(limited, second) == nothing
        assert answers(limited, first)[:5] == (True, True, [0], 1, True)
        assert answers(full, second)[:5] == (True, True, [0], 1, True)


def test_ptz_moves_and_info(server, tmp_path):
    log = tmp_path / "onvif.log"
    command = ["/usr/bin/python3", "-B", "-u", PEERS_DIR / "onvif_camera.py", "--password", "secret", "--uri", "rtsp://127.0.0.1:1"]
    with log.open("w") as output, popen(command, stdin=subprocess.PIPE, stdout=output) as onvif:
        try:
            port = wait_until(lambda: log.read_text().split()[1:2], "the camera")[0]
            server.configure(f"onvif://admin:secret@127.0.0.1:{port}", vision=True,
                             limited=[(LIMITED, LIMITED_PASSWORD, "live,consultation")])
            server.start()
            id = camera_id(server.guids()[0])
            with connect(server, LIMITED, LIMITED_PASSWORD) as limited, connect(server) as client:
                assert client.ptz_info(id) == [1, 0, 0, 0, 0]
                limited.ptz_move(id, 1, -9, 9, 0)
                client.ptz_move(id, 5, 1, 1, 0)
                client.ptz_move(id, 1, 7, -3, 0)
                assert client.is_silent(0.1) and limited.is_silent(0.1)
                wait_until(lambda: "RelativeMove 0.050000 -0.050000" in log.read_text(), "the move")
                assert "RelativeMove -0.050000" not in log.read_text()
        finally:
            onvif.kill()


@pytest.fixture
def recorded(server, cameras):
    """A server that records a moving H.264 camera in Paris, its id and 60 recorded frames."""
    server.environment["TZ"] = "Europe/Paris"
    server.configure(cameras.rtsp("--gop", "10", "--size", "640x480"), continuous=True, vision=True)
    server.start()
    return camera_id(server.guids()[0]), server.wait_for_recording(server.guids()[0], 60)


def test_recorded_images_by_time_and_quality(server, recorded):
    id, frames = recorded
    times = [frame.time for frame in frames]
    k = 25
    with connect(server) as client:
        between = (times[k] + times[k + 1]) // 2
        assert client.image_at(id, between, 0)[1] == times[k]
        assert client.image_at(id, times[k], 0)[1] == times[k]  # at or before includes the time itself
        assert client.image_at(id, times[0] - 1, 0) == (b"", times[0] - 1)
        # The 2 ms shift stops at either end of the range, where nothing lies beyond.
        last = (1 << 64) - 1
        assert client.image_at(id, 0, -1) == (b"", 0) and client.image_at(id, 1, -1) == (b"", 0)
        assert client.image_at(id, last, 1) == (b"", last) and client.image_at(id, last - 1, 1) == (b"", last)
        assert client.image_at(id, last, -1)[1] >= times[-1]
        assert client.image_at(id, times[k], 1)[1] == times[k + 1]
        assert client.image_at(id, times[k] + TWO_MS + 1, -1)[1] == times[k]
        assert client.image_at(id, times[k] + TWO_MS - 1, -1)[1] == times[k - 1]
        for quality, width in ((200, 640), (100, 160), (40, 80), (255, 640)):
            jpeg, _ = client.image_at(id, times[k], 0, quality=quality)
            assert size(jpeg)[0] == width, quality
        late = times[-1] + 36_000_000_000
        assert client.image_at(id, late, 1) == (b"", late + TWO_MS)
        live, _ = client.image_at(id, 0, 0, live=True)
        assert size(live) == (640, 480)


def test_activity_in_one_corner(server, cameras, tmp_path):
    """A white square blinks in the top left corner of a black picture, and the motion detection records every picture."""
    clip = blinking_corner_clip(tmp_path / "blink.h264")
    server.environment["TZ"] = "Europe/Paris"
    server.configure(cameras.rtsp("--clip", clip), continuous=True, vision=True)
    server.start()
    id = camera_id(server.guids()[0])
    frames = server.wait_for_recording(server.guids()[0], 60)
    start, end = frames[0].time, frames[-1].time
    top_left, bottom_left = mask((0, 29)), mask((0, 0))  # row 0 is the bottom band
    with connect(server) as client:
        reached, hits = wait_until(lambda: (r := client.activity_levels(id, start, end, 0, top_left))[1] and r, "levels")
        times = [time for _, time in hits]
        assert times == sorted(times) and all(start <= time <= end for time in times)
        assert all(level > 0 for level, _ in hits) and reached <= end
        following = client.activity_levels(id, reached, end, 0, top_left)
        assert following[0] == end and all(time >= reached for _, time in following[1])
        assert client.activity_levels(id, start, end, 0, bottom_left) == (end, [])
        assert client.activity_levels(id, end + 1, end, 0, top_left) == (end, [])

        time, jpeg = client.activity_search(id, start, 1, top_left)
        assert jpeg and start <= time <= end + 20_000_000 and size(jpeg) == (320, 240)
        for quiet in (bottom_left, bytes(150)):
            time, jpeg = client.activity_search(id, start, 1, quiet)
            assert jpeg == b"" and time > end
        motion, at = client.image_at(id, start, 1, motion=True, quality=100)
        assert motion and size(motion) == (80, 60) and at > start


def test_hit_list_coding_of_the_client():
    # Two hits 300 units apart: the second is a head byte with n - 1 = 1, then 0x2C 0x01.
    first = 0x01D9_0000_0000_0000
    coded = bytes([(7 << 5) | (64 >> 3)]) + first.to_bytes(8, "little") + bytes([(1 << 5) | (40 >> 3), 0x2C, 0x01])
    assert decode_hits(coded) == [(64, first), (40, first + 300)]


def test_a_client_that_never_reads_is_dropped(server, cameras):
    server.configure(cameras.mjpeg(), vision=True)
    server.start()
    with connect(server) as bystander, socket.socket() as stalled:
        stalled.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        stalled.connect(("127.0.0.1", server.vision_port))
        # Logged in, since only then may a frame be this large.
        field = lambda value: value.encode("cp1252").ljust(50, b"\0")  # noqa: E731
        stalled.sendall(frame(1001, b"\0" * 4 + field(USER) + field(PASSWORD)))
        stalled.setblocking(False)
        # No more than the connection's read buffer holds (5 MiB), which would otherwise drop it for its own overflow first.
        flood, offset = frame(1000, u32(500_000) + b"\x55" * 500_000) * 9, 0
        try:
            while offset < len(flood):
                offset += stalled.send(flood[offset:offset + (1 << 20)])
        except BlockingIOError:
            pass
        # Each connection sends on its own thread: the bystander is answered while the stalled one is still held, which goes
        # once its reply has made no progress for 5 s.
        assert all(bystander.version() and bystander.live(camera_id(server.guids()[0])) is not None for _ in range(5))
        assert "timed out after 5000 ms" not in server.log()
        wait_until(lambda: bystander.version() and "timed out after 5000 ms" in server.log(), "the drop")
        stalled.setblocking(True)
        stalled.settimeout(PATIENCE)
        with pytest.raises(ConnectionResetError):
            while stalled.recv(1 << 16):  # what was sent before the drop
                pass
            raise ConnectionResetError()  # an orderly end counts as well
        assert bystander.version() and bystander.cameras()


HOSTILE = [
    ("too long", frame(1013, length=(1 << 20) + 1), "closed"),
    ("near 2^32", frame(1013, length=0xFFFFFFFF), "closed"),
    ("length 0", frame(1013, length=0), None),
    ("length 11", frame(1013, length=11), None),
    ("invert count", frame(1000, u32(0xFFFFFFFF) + b"\1\2"), b""),
    ("list capacity", frame(1002, b"\0" * 8 + u32(0xFFFFFFFF)), None),
    ("text past the end", frame(1009, u32(0xFFFFFF00) + b"ab"), u32(0) + u32(0)),
    ("block past the end", frame(1038, u32(4) + b"abcd" + u32(0) + u32(0xFFFFFFFF)), u32(0)),
    ("login without zeros", frame(1001, b"\xff" * 200), u32(0)),
    ("noise first", b"\x13" * 5000 + frame(1000, u32(1) + b"\x0f"), b"\xf0"),
    ("final byte differs", frame(1000, u32(1) + b"\x0f")[:31] + b"\1" + frame(1000, u32(1) + b"\x0f")[32:], "silent"),
    ("unknown codes", frame(999) + frame(1017), "silent"),
]


def run_hostile_round(server, hostile=HOSTILE):
    for name, data, outcome in hostile:
        with connect(server) as client:
            client.send(data)
            if outcome == "closed":
                with pytest.raises((Closed, ConnectionResetError)):
                    client.receive()
            elif outcome == "silent":
                assert client.is_silent(), name
                assert client.version(), name
            else:
                _, _, payload = client.receive()
                assert outcome is None or payload == outcome, name
        with connect(server) as client:
            assert client.version()


def test_hostile_frames_get_their_answer_or_a_close(server, cameras):
    server.configure(cameras.mjpeg(), vision=True)
    server.start()
    run_hostile_round(server)
    assert "connection closed" in server.log()
    # Two frames in one send are answered one after the other.
    with connect(server) as client:
        client.send(frame(1000, u32(1) + b"\x01", tag=1) + frame(1000, u32(1) + b"\x02", tag=2))
        assert client.receive() == (1, 1000, b"\xfe") and client.receive() == (2, 1000, b"\xfd")


@pytest.mark.skipif(BIN_DIR.parent.name in ("asan", "tsan"), reason="a sanitizer holds freed memory back, and checks leaks itself")
def test_hostile_frames_leave_memory_flat(server, cameras):
    server.configure(cameras.mjpeg(), vision=True)
    server.start()
    # Round after round, the refused names and passwords (a login, and a list for an account) would be slowed as any
    # guesser's are, and every login from the address with them.
    hostile = [entry for entry in HOSTILE if entry[0] not in ("login without zeros", "text past the end")]
    assert server.memory_growth_kb(lambda server: run_hostile_round(server, hostile)) < 8 * 1024
