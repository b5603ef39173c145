"""The native protocol of the real server, through a client that shares no code with it."""

import os
import struct
import time

import pytest
from harness import wait_until
from native_client import H264, INTERMEDIATE, JPEG, QUALITY, REMOTE, Client, Refused, date, guid, ints, text
from server_fixture import FILETIME_OF_1970, PASSWORD, USER, ffmpeg, frame_digests


def log_in(server):
    client = Client(server.native_port, USER, PASSWORD)
    return client, next(record.guid for record in client.rights() if record.kind == 1)


def digests_of(bubbles):
    return frame_digests("-f", "h264", "-i", "-", input=b"".join(bubble.payload for bubble in bubbles))


def size_of(picture, form):
    return ffmpeg("-f", form, "-i", "-", "-frames", "1", "-c", "pgm", "-f", "image2", "-", input=picture).split(b"\n")[1]


def follows_loop(digests, loop):
    return len(digests) > 0 and " ".join(digests) in " ".join(loop * (len(digests) // len(loop) + 2))


def test_live_video_in_each_form(server, cameras, tmp_path):
    server.configure(cameras.rtsp("--size", "1280x720", "--fps", "10", "--gop", "5", "--save-clip", tmp_path / "clip.h264"))
    server.start()
    client, camera = log_in(server)
    assert camera == guid(server.guids()[0])
    server.wait_for_picture(server.guids()[0])
    assert client.call(29, camera).int() == 0

    # A client that falls behind on a loaded machine jumps, but never inside the first pictures that it gets.
    original = client.stream(6, camera, ints(QUALITY)).take(5)
    assert all(bubble.type == H264 and bubble.is_presented and bubble.channel == 7 for bubble in original)
    assert set(digests_of(original)) <= set(frame_digests("-i", tmp_path / "clip.h264"))

    still = client.stream(6, camera, ints(INTERMEDIATE)).receive()
    assert (still.type, size_of(still.payload, "mjpeg")) == (JPEG, b"1280 720")
    for width, size in ((0, b"640 360"), (-3, b"640 360"), (320, b"320 180")):
        data = client.stream(6, camera, ints(REMOTE, width))
        assert size_of(b"".join(bubble.payload for bubble in data.take(2)), "h264") == size
        assert client.call(8, data.flux).take(16) == data.flux


def test_recordings_are_browsed_played_and_exported(server, cameras, tmp_path):
    server.configure(cameras.rtsp("--gop", "10", "--save-clip", tmp_path / "clip.h264"), continuous=True)
    server.start()
    client, camera = log_in(server)
    recorded = server.wait_for_recording(server.guids()[0], 60)
    keys = [index for index, bubble in enumerate(recorded) if bubble.is_key]
    payloads = lambda bubbles: [bubble.payload for bubble in bubbles]  # noqa: E731

    first = client.series(12, camera, date(recorded[0].time - 1), ints(1, QUALITY))
    assert payloads(first) == payloads(recorded[:1])
    second = client.series(10, camera, first[0].guid, ints(QUALITY))
    assert payloads(second) == payloads(recorded[:2])
    assert payloads(client.series(11, camera, second[-1].guid, ints(QUALITY))) == payloads(first)
    (still,) = client.series(10, camera, first[0].guid)
    assert (still.guid, size_of(still.payload, "mjpeg")) == (second[-1].guid, b"320 240")
    assert payloads(client.series(32, camera, date(recorded[0].time - 1), ints(1), text("\1"))) == payloads(first)

    played = client.stream(7, camera, first[0].guid).take(keys[2])
    assert payloads(played) == payloads(recorded[: keys[2]])
    assert follows_loop(digests_of(played[: keys[1]]), frame_digests("-i", tmp_path / "clip.h264"))
    assert [bubble.type for bubble in client.stream(7, camera, first[0].guid, ints(INTERMEDIATE)).take(3)] == [JPEG] * 3
    assert len(digests_of(client.stream(7, camera, first[0].guid, ints(REMOTE)).take(3))) == 3

    assert size_of(client.call(16, camera, second[-1].guid, ints(0)).block(), "mjpeg") == b"320 256"
    assert client.call(26).list(lambda item: item.text())[0] == "DEFAULT"
    span = date(recorded[0].time - 1) + date(recorded[-1].time)
    export = client.call(36, text("DEFAULT"), text("théft"), span, ints(1), camera, bytes(16)).take(16)
    wait_until(lambda: any(job.guid == export and job.state == 1 for job in client.exports()), "the export")
    file = max(client.files(export), key=lambda file: file.size)
    (on_disk,) = (server.storage / "export").glob("**/" + file.name.replace("\\", "/"))
    content, holder = client.download(file)
    assert content == on_disk.read_bytes() and recorded[1].payload in content
    with pytest.raises(Refused, match="3"):
        client.call(19, export)
    holder.close()

    def is_removed():
        try:
            return client.call(19, export)
        except Refused:
            return False

    wait_until(is_removed, "the removal")
    assert not on_disk.exists()


def test_damaged_exports_of_every_kind_are_said_kept_and_shown_to_no_user(server):
    """Also those that are FIFOs, which would hold the start for a writer. Only an administrator, in the windows, sees them."""
    server.configure()
    folder = server.storage / "export"
    (folder / "cut").mkdir(parents=True)
    (folder / "cut" / "description.xml").write_bytes(b'<exportation guid="1-1"><stream guid="1-2" type="video">')
    (folder / "cut.csv").write_bytes(b'#<exportation guid="1-1" name="cut"\r\n')
    for name in ("fifo.csv", "fifo.jpg"):
        os.mkfifo(folder / name)
    (folder / "foreign.csv").write_bytes(b"a;b\r\n")
    before = sorted(folder.iterdir())
    server.start()
    assert Client(server.native_port, USER, PASSWORD).exports() == []
    server.stop()
    for name in ("cut", "cut.csv", "fifo.csv", "fifo.jpg"):
        assert server.log().count(f"export '{folder / name}' has a damaged description") == 1, name
    assert "foreign.csv" not in server.log() and sorted(folder.iterdir()) == before


def test_the_server_tells_its_version_and_time_zone(server):
    server.environment["TZ"] = "Europe/Paris"
    server.configure()
    server.start()
    client = Client(server.native_port, USER, PASSWORD)
    assert struct.unpack("<2i4x", client.call(0, ints(1, 2, 3)).data) == (23, 0)
    before = time.time()
    now, bias, *periods = struct.unpack("<Qi" + "64s8Hi" * 2, client.call(33).data)
    assert before - 1 <= (now - FILETIME_OF_1970) / 1e7 <= time.time() + 1 and bias == -60
    assert [periods[0].decode("utf-16le").rstrip("\0"), *periods[1:10]] == ["CET", 0, 10, 0, 5, 3, 0, 0, 0, 0]
    assert [periods[10].decode("utf-16le").rstrip("\0"), *periods[11:]] == ["CEST", 0, 3, 0, 5, 2, 0, 0, 0, -60]


def test_a_client_steers_a_camera_and_switches_an_output(server, onvif_camera):
    server.configure(onvif_camera.url, switch=True)
    server.start()
    client, camera = log_in(server)
    client.call(13, camera, ints(1, 250, -100, 0))
    wait_until(lambda: onvif_camera.requests("RelativeMove 0.250000 -0.100000"), "the move")

    # The switch also drives the camera's first relay, which detection gave an I/O module.
    switch, lamp = (next(record.guid for record in client.rights() if name in record.name) for name in ("switch", "lamp"))
    for written, state, relay in ((5, 1, "active"), (0, 0, "inactive"), (-1, 1, "active")):
        client.call(14, switch, struct.pack("<2iq", 0, 1, written))  # a logic point holds 0 or 1
        value = struct.pack("<2iq", 0, 1, state)
        wait_until(lambda: client.call(24, lamp).data == value, "the output")
        wait_until(lambda: len(onvif_camera.requests(f"SetRelayOutputState relay&0 {relay}")) == 1 + (written < 0), f"the relay {relay}")


def test_a_rising_point_sends_the_camera_to_its_preset_once(server, onvif_camera):
    server.configure(onvif_camera.url, ptz_selection=True)
    server.start()
    client, camera = log_in(server)
    button = next(record.guid for record in client.rights() if "button" in record.name)
    # A virtual input is undefined until written, and a rise needs a 0 before it.
    low, high = (struct.pack("<2iq", 0, 1, state) for state in (0, 1))
    client.call(14, button, low)
    wait_until(lambda: client.call(24, button).data == low, "the low input")
    before = len(onvif_camera.requests("AbsoluteMove"))
    client.call(14, button, high)
    wait_until(lambda: onvif_camera.requests("AbsoluteMove 0.250000 -0.500000 0.125000"), "the move to the preset")
    # The camera's requests are served in order: whatever the point still sent would come before this one.
    client.call(13, camera, ints(1, 100, 100, 0))
    wait_until(lambda: onvif_camera.requests("RelativeMove"), "the later move")
    assert onvif_camera.requests("AbsoluteMove")[before:] == ["AbsoluteMove 0.250000 -0.500000 0.125000"]
