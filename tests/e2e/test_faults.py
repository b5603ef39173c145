"""What the real server keeps when it is killed, when cameras fail, when the disk fills and when the clock steps back."""

import base64
import contextlib
import fcntl
import os
import random
import re
import signal
import socket
import struct
import subprocess
import termios
import threading
import time
from pathlib import Path

import pytest
from harness import PATIENCE, free_port, wait_until
from native_client import QUALITY, Client, Refused, date, guid, ints
from rtsp_viewer import TAIL, Viewer
from server_fixture import PASSWORD, USER, ffmpeg, frame_digests, parse_bubble
from store_reader import RecordFile, read_data_store

FPS = 25
SECOND = 10_000_000  # as bubbles count time
VIDEO_CLOCK = 90_000  # RTP's for video


class Relay:
    """The cable to a camera. It counts the video frames of the first connection, notes their RTP timestamps in `stamps`, and
    spoils that connection on request."""

    def __init__(self, camera):
        self.camera = camera
        self.listener = socket.create_server(("127.0.0.1", free_port()))
        self.url = f"rtsp://127.0.0.1:{self.listener.getsockname()[1]}/live"
        self.frames = 0
        self.stamps = []
        self.fault = None  # "vanish", "stall" or "garbage"; it strikes in the middle of a packet
        self.struck = threading.Event()
        self.sockets = [self.listener]
        self.spawn(self.accept)

    @staticmethod
    def spawn(function, *arguments):
        def run():
            with contextlib.suppress(OSError):
                function(*arguments)

        threading.Thread(target=run, daemon=True).start()

    def accept(self):
        from_camera = self.count_and_spoil
        while True:
            server, camera = self.listener.accept()[0], socket.create_connection(("127.0.0.1", self.camera.port))
            self.sockets += [server, camera]
            self.spawn(self.copy, server, camera)
            self.spawn(from_camera, camera, server)
            from_camera = self.copy

    @staticmethod
    def copy(source, target):
        while data := source.recv(65536):
            target.sendall(data)

    def count_and_spoil(self, camera, server):
        stream = camera.makefile("rb")
        while first := stream.read(1):
            if first != b"$":  # a reply, which holds no dollar sign
                server.sendall(first)
                continue
            packet = first + stream.read(3)
            packet += stream.read(int.from_bytes(packet[2:], "big"))
            if self.fault:
                return self.spoil(server, packet)
            server.sendall(packet)
            if packet[1] == 0 and packet[5] >= 0x80:  # the last packet of a video frame
                self.stamps.append(int.from_bytes(packet[8:12], "big"))
                self.frames += 1

    def spoil(self, server, packet):
        server.sendall(packet[: len(packet) // 2])
        self.struck.set()
        if self.fault == "vanish":
            server.shutdown(socket.SHUT_RDWR)
        noise = random.Random(1)
        while self.fault == "garbage":
            server.sendall(noise.randbytes(4096))
            time.sleep(1 / FPS)

    def stop(self):
        for open_socket in self.sockets:
            with open_socket, contextlib.suppress(OSError):
                open_socket.shutdown(socket.SHUT_RDWR)


@pytest.fixture
def camera(cameras, tmp_path):
    return make_camera(cameras, tmp_path)


def make_camera(cameras, tmp_path, *options):
    """`loop` holds the digests of its pictures."""
    made = cameras.rtsp("--gop", "10", "--save-clip", tmp_path / "clip.h264", *options)
    made.loop = frame_digests("-i", tmp_path / "clip.h264")
    return made


def relay_to(camera, cameras):
    cameras.all.append(Relay(camera))
    return cameras.all[-1]


def decode(bubbles):
    return frame_digests("-f", "h264", "-i", "-", input=b"".join(bubble.payload for bubble in bubbles))


def assert_plays(bubbles, camera):
    """Each bubble decodes to the camera's own picture, and none is missing between the first and the last."""
    digests = decode(bubbles)
    assert len(digests) == len(bubbles) > 0
    assert " ".join(digests) in " ".join(camera.loop * (len(digests) // len(camera.loop) + 2))


def rtp_timestamp(bubble):
    """The inverse of the server's mapping, which takes half a tick off."""
    return (bubble.timestamp * VIDEO_CLOCK // SECOND + 1) % (1 << 32)


def from_first_key(bubbles):
    return bubbles[[bubble.is_key for bubble in bubbles].index(True) :]


def browse(server, stream, start, count):
    """The payloads that a client is given when it steps forward from that time."""
    client = Client(server.native_port, USER, PASSWORD)
    with contextlib.closing(client):

        def first():  # there is none until the store has read its files
            with contextlib.suppress(Refused):
                return [bubble for bubble in client.series(12, guid(stream), date(start - 1), ints(1, QUALITY)) if bubble.time == start]

        seen = wait_until(first, "the first recorded frame")
        while len(seen) < count:
            seen.append(client.series(10, guid(stream), seen[-1].guid, ints(QUALITY))[-1])
    return [bubble.payload for bubble in seen]


def record_motion_through_a_relay(server, cameras, tmp_path):
    """A camera in constant motion behind a relay, recorded in event mode. The loop is longer than what the recording switch may
    hold, so its last picture tells where a recording ends."""
    clip = tmp_path / "clip.h264"
    ffmpeg("-f", "lavfi", "-i", "testsrc2=s=320x240:r=25,scroll=h=0.02", "-frames", "400", "-g", "10", "-preset", "ultrafast", clip)
    camera = cameras.rtsp("--clip", clip)
    camera.loop = frame_digests("-i", clip)
    relay = relay_to(camera, cameras)
    server.configure(relay)
    (stream,) = server.start().guids()
    return camera, relay, stream


def test_a_killed_server_keeps_what_it_had_written(server, camera):
    server.configure(camera, continuous=True)
    kept = []
    for _ in range(4):
        (stream,) = server.start().guids()
        written = server.wait_for_recording(stream, len(kept) + 10)
        time.sleep(random.random())
        server.kill()
        on_disk = server.recorded(stream)
        assert on_disk[: len(written)] == written and on_disk[: len(kept)] == kept
        assert_plays(on_disk[len(kept) :], camera)
        kept = on_disk

    server.start()
    assert browse(server, stream, kept[0].time, len(kept)) == [bubble.payload for bubble in kept]
    server.stop()
    assert len(list(read_data_store(server.storage / "video" / stream))) >= len(kept)


@pytest.mark.parametrize("damage", ["mark flipped", "head zeroed", "GUID zeroed"])
def test_a_data_file_whose_head_is_damaged_keeps_its_frames(server, camera, damage):
    """Its records are whole, so the next start writes its head anew, bit for bit as it was, in place of deleting it."""
    server.configure(camera, continuous=True)
    (stream,) = server.start().guids()
    server.wait_for_recording(stream, 2 * FPS)
    server.stop()
    kept = server.recorded(stream)
    data = min(server.storage.glob(f"video/{stream}/data/DAT_*"), key=lambda path: path.stat().st_mtime)
    intact = data.read_bytes()
    damaged = bytearray(intact)
    spans = {"mark flipped": (0, 1), "head zeroed": (0, 56), "GUID zeroed": (8, 24)}
    start, end = spans[damage]
    damaged[start:end] = bytes(end - start) if damage != "mark flipped" else bytes([damaged[0] ^ 0xFF])
    data.write_bytes(damaged)

    server.start()
    assert browse(server, stream, kept[0].time, len(kept)) == [bubble.payload for bubble in kept]
    server.stop()
    assert data.read_bytes() == intact
    assert server.log().count(f"{data.name}' : its head is written anew") == 1


def test_a_server_killed_just_after_an_event_began_keeps_it(server, cameras, tmp_path):
    """The switch hands an event's frames to the store as soon as the event is marked, so a kill loses the store's last batch of
    it and no more, even while the event has only just begun."""
    camera, relay, stream = record_motion_through_a_relay(server, cameras, tmp_path)
    wait_until(lambda: relay.frames >= 2 * FPS + random.randrange(FPS), "two seconds of motion")
    sent = relay.frames
    server.kill()

    kept = server.recorded(stream)
    assert kept and kept[0].is_key
    assert_plays(kept, camera)
    last = relay.stamps.index(rtp_timestamp(kept[-1]))
    print(f"killed {sent} frames after the connection; the last {sent - last - 1} were lost")
    assert sent - last - 1 <= FPS  # the store writes every 500 ms

    server.start()
    assert browse(server, stream, kept[0].time, len(kept)) == [bubble.payload for bubble in kept]
    server.stop()


def test_a_server_killed_while_saving_keeps_its_configuration(server, camera):
    server.configure(camera, camera, decode=False)
    streams = server.start().guids()
    temporary = server.data_dir / "config.tvx.tmp"
    for _ in range(8):
        temporary.unlink(missing_ok=True)
        server.process.terminate()  # an orderly stop saves
        deadline = time.monotonic() + PATIENCE
        while not temporary.exists() and server.process.poll() is None:
            assert time.monotonic() < deadline
        time.sleep(random.choice([0, random.uniform(0, 0.003)]))
        server.kill()
        assert server.start().guids() == streams
    assert not list(server.data_dir.glob("*.rejected*"))


def test_failing_cameras_keep_their_last_frame_come_back_and_disturb_nobody(server, cameras, camera):
    """It takes the 30 s after which the server gives a silent connection up."""
    relays = {fault: relay_to(camera, cameras) for fault in ("vanish", "stall", "garbage")}
    server.configure(camera, *relays.values(), continuous=True)
    healthy, *failing = server.start().guids()
    for stream, (fault, relay) in zip(failing, relays.items()):
        server.wait_for_recording(stream, FPS)
        relay.fault = fault
        assert relay.struck.wait(PATIENCE)
    for stream, relay in zip(failing, relays.values()):
        assert_plays(server.wait_for_recording(stream, relay.frames)[: relay.frames], camera)
    for stream, relay in zip(failing, relays.values()):
        # Noise that completes the cut packet may make one more frame of it.
        wait_until(lambda: len(server.recorded(stream)) > relay.frames + FPS, f"the return from {relay.fault}", 2 * PATIENCE)
        assert_plays(from_first_key(server.recorded(stream)[relay.frames + 1 :]), camera)
    assert_plays(server.recorded(healthy), camera)


def test_motion_is_recorded_until_the_camera_is_torn_down(server, cameras, tmp_path):
    camera, relay, stream = record_motion_through_a_relay(server, cameras, tmp_path)
    server.wait_for_recording(stream, FPS)
    relay.fault = "vanish"
    assert relay.struck.wait(PATIENCE)
    camera.stop()  # for good: new frames would push the old ones out
    last_picture = camera.loop[(relay.frames - 1) % len(camera.loop)]
    wait_until(lambda: last_picture in decode(server.recorded(stream)), "the last picture")


def test_recording_resumes_when_a_full_disk_is_freed(server, camera):
    server.configure(camera, continuous=True, decode=False)
    on_small_disk = ["unshare", "-Urm", "sh", "-c", 'mount -t tmpfs -o size=16m disk "$0" && exec "$@"', server.storage]
    if subprocess.run([*on_small_disk, "true"], capture_output=True).returncode != 0:
        pytest.skip("this machine allows no private mount")
    (stream,) = server.start(wrapper=on_small_disk).guids()
    server.storage = Path(f"/proc/{server.process.pid}/root{server.storage}")
    server.wait_for_recording(stream, FPS)

    def fill_until_noticed():  # again and again, because the server makes room by itself
        with open(server.storage / "ballast", "ab", buffering=0) as ballast, contextlib.suppress(OSError):
            while ballast.write(bytes(1 << 20)):
                pass
        return "write error" in server.log()

    wait_until(fill_until_noticed, "a write error")
    assert server.guids() == [stream]
    before = server.recorded(stream)
    os.remove(server.storage / "ballast")
    freed = max((bubble.time for bubble in before), default=0)

    def recorded_since():
        bubbles = [bubble for bubble in server.recorded(stream) if bubble.time > freed]
        return len(bubbles) >= 3 * FPS and bubbles

    assert_plays(from_first_key(wait_until(recorded_since, "new recordings")[-FPS:]), camera)


def fake_wall_clock(server, folder):
    """From its next start the server runs under faketime: its wall clock stands at an offset from the machine's, which the
    answered function sets in seconds, and its monotonic clock stays true. Skips the test under a sanitizer."""
    if any(name in subprocess.check_output(["ldd", server.program]) for name in (b"libasan", b"libtsan")):
        pytest.skip("faketime and the sanitizers replace the same functions")
    offset = folder / "offset"
    offset.write_text("+0")
    library = next(Path("/usr/lib").glob("*/faketime/libfaketimeMT.so.1"))
    server.environment.update(
        LD_PRELOAD=str(library), FAKETIME_TIMESTAMP_FILE=str(offset), FAKETIME_NO_CACHE="1", FAKETIME_DONT_FAKE_MONOTONIC="1"
    )

    def set_offset(seconds):
        (folder / "next").write_text(f"{seconds:+d}")
        (folder / "next").replace(offset)

    return set_offset


def test_nothing_is_lost_when_the_clock_steps_back_an_hour(server, camera, tmp_path):
    server.configure(camera, continuous=True)
    set_offset = fake_wall_clock(server, tmp_path)
    (stream,) = server.start().guids()
    start = server.wait_for_recording(stream, FPS)[0].time
    set_offset(-3600)

    def recorded_across():
        bubbles = server.recorded(stream)
        return sum(bubble.time < start - 1800 * SECOND for bubble in bubbles) >= 2 * FPS and bubbles

    bubbles = wait_until(recorded_across, "recordings of an hour ago")
    assert_plays(bubbles, camera)
    assert browse(server, stream, start, len(bubbles)) == [bubble.payload for bubble in bubbles]
    server.wait_for_picture(stream)


def test_a_clock_a_year_ahead_for_a_while_costs_no_recording_and_is_said(server, camera, tmp_path):
    """With the default retention of 30 days: a year ahead while running, then back, which closes a file that ends in that year,
    a regulation pass, and one after a new start. Every frame stays, and each step is one warning and one journal record."""
    year = 365 * 86400
    server.configure(camera, continuous=True)
    set_offset = fake_wall_clock(server, tmp_path)
    (stream,) = server.start().guids()
    passes = lambda: server.log().count("free disk space regulation check")  # noqa: E731
    wait_until(passes, "the first regulation pass")
    before = server.wait_for_recording(stream, 2 * FPS)
    set_offset(year)
    wait_until(lambda: "the clock went forward 365 days" in server.log(), "the step said")
    ahead = lambda: [b for b in server.recorded(stream) if b.time > before[-1].time + (year - 600) * SECOND]  # noqa: E731
    wait_until(ahead, "frames recorded a year ahead")
    set_offset(0)
    wait_until(lambda: "the clock went back 365 days" in server.log(), "the step back said")
    for restart in (False, True):
        if restart:
            server.stop()
            server.start()
        seen = passes()
        wait_until(lambda: passes() > seen, "a regulation pass")
        kept = {bubble.time for bubble in server.recorded(stream)}
        assert all(bubble.time in kept for bubble in before), f"restart={restart}"
        assert ahead()
    assert server.log().count("the clock went") == 2
    assert sorted(comment[:22] for comment in server.journal("STORAGE")) == ["The clock went back by", "The clock went forward"]


def test_a_clock_found_a_year_ahead_at_a_start_is_said_once_and_costs_no_recording(server, camera, tmp_path):
    """Recorded at the right time, stopped, and started with the clock a year ahead while the machine ran on: the start finds
    the step, says it once with both dates, and every frame stays through the regulation pass."""
    year = 365 * 86400
    server.configure(camera, continuous=True)
    set_offset = fake_wall_clock(server, tmp_path)
    (stream,) = server.start().guids()
    before = server.wait_for_recording(stream, 2 * FPS)
    server.stop()
    set_offset(year)
    passes = lambda: server.log().count("free disk space regulation check")  # noqa: E731
    seen = passes()
    server.start()
    wait_until(lambda: passes() > seen, "a regulation pass")
    assert server.log().count("the clock went forward 365 days while the server was stopped") == 1
    kept = {bubble.time for bubble in server.recorded(stream)}
    assert all(bubble.time in kept for bubble in before)
    (said,) = server.journal("STORAGE")
    assert said.startswith("The clock went forward") and " -> " in said, said


def spoil_the_clock_mark(storage, how):
    mark = storage / ".clock"
    if how == "deleted":
        mark.unlink()
    elif how == "junk":
        mark.write_bytes(b"\x00\xff not what the clocks said")
    elif how == "cut short":
        # As a crash or a full disk may leave it: its last line loses its end and some digits, and still reads as a number.
        mark.write_bytes(mark.read_bytes()[:-6])
    elif how == "a directory":
        mark.unlink()
        mark.mkdir()
        (mark / "inside").write_text("x")
    elif how == "a tick ahead":
        boot = Path("/proc/sys/kernel/random/boot_id").read_text().strip()
        ahead = int(time.clock_gettime(time.CLOCK_MONOTONIC) * 1000) + 3_600_000
        mark.write_text(f"boot={boot}\ntick={ahead}\nwall={int(time.time() * 1000)}\n")


@pytest.mark.parametrize(
    "how, offsets",
    [("deleted", (0, 1)), ("junk", (-1, 0)), ("a directory", (0, 1)), ("a tick ahead", (-1, 0)), ("cut short", (0, 1))],
    ids=["deleted, a year ahead", "junk, a year behind", "a directory, a year ahead", "a tick ahead, a year behind",
         "cut short, a year ahead"],
)
def test_a_lost_or_false_clock_mark_keeps_the_recordings_of_the_runs_before(server, camera, tmp_path, how, offsets):
    """Recorded, stopped, the storage folder's mark of the clocks spoilt, and started a year later by the clock than the first
    run, whether the first run's clock or the later one was wrong. The time since is unknown: the mark's place is cleared with one
    warning, the newest recording stands for what the store saw last, and no regulation pass takes the first run's frames, also
    after a later run's file has closed."""
    year = 365 * 86400
    server.configure(camera, continuous=True)
    set_offset = fake_wall_clock(server, tmp_path)
    set_offset(offsets[0] * year)
    (stream,) = server.start().guids()
    before = server.wait_for_recording(stream, 2 * FPS)
    server.stop()
    spoil_the_clock_mark(server.storage, how)
    set_offset(offsets[1] * year)
    passes = lambda: server.log().count("free disk space regulation check")  # noqa: E731
    for run in range(2):  # the stop ends a file of the later clock, which the next start's pass counts from
        seen = passes()
        server.start()
        wait_until(lambda: passes() > seen, "a regulation pass")
        wait_until(lambda: len(server.recorded(stream)) >= len(before) + FPS, "frames of the later run")
        kept = {bubble.time for bubble in server.recorded(stream)}
        assert all(bubble.time in kept for bubble in before), f"run {run}"
        server.stop()
    log = server.log()
    assert log.count("stands for what the store saw last") == 1
    in_the_way = how != "deleted"
    assert log.count("' is set aside as '") == in_the_way
    assert len(list(server.storage.glob(".clock.rejected-*"))) == in_the_way
    assert (server.storage / ".clock").is_file()
    assert "recordings from" not in log
    assert not [comment for comment in server.journal("STORAGE") if "deleted" in comment]


@pytest.mark.parametrize("entry", ["a pipe", "a directory"])
def test_an_entry_in_the_way_of_the_clock_mark_is_set_aside_and_a_step_is_taken_once(server, camera, tmp_path, entry):
    """Something lies in the place of the draft of the storage folder's mark of the clocks: the server starts, sets it aside with
    one warning and writes its mark, so that a step of the clock while it runs is taken once, and not again at the next start."""
    server.configure(camera, continuous=True)
    set_offset = fake_wall_clock(server, tmp_path)
    (stream,) = server.start().guids()
    server.stop()
    draft = server.storage / ".clock.tmp"
    if entry == "a pipe":
        os.mkfifo(draft)
    else:
        (draft / "inside").mkdir(parents=True)
    server.start()
    before = server.wait_for_recording(stream, 2 * FPS)
    set_offset(-365 * 86400)
    wait_until(lambda: "the clock went back 365 days" in server.log(), "the step said")
    server.stop()
    passes = lambda: server.log().count("free disk space regulation check")  # noqa: E731
    seen = passes()
    server.start()
    wait_until(lambda: passes() > seen, "a regulation pass")
    kept = {bubble.time for bubble in server.recorded(stream)}
    assert all(bubble.time in kept for bubble in before)
    server.stop()
    log = server.log()
    assert log.count("the clock went") == 1
    assert len(server.journal("STORAGE")) == 1
    assert log.count("/.clock.tmp' is in the way of the mark of the clocks : kept as '") == 1
    assert len(list(server.storage.glob(".clock.tmp.rejected-*"))) == 1
    assert "cannot be written" not in log


@pytest.mark.parametrize("loss", ["a crash", "the catalogue deleted", "the catalogue deleted and the shifts cut short"])
def test_the_recordings_of_a_run_a_year_behind_keep_their_age_through_a_crash_or_a_lost_catalogue(server, camera, tmp_path, loss):
    """Recorded with the clock a year behind, then started with the right clock, which moves those recordings by the step; then
    killed, or stopped and the stream's catalogue deleted. The next start reads the files again, and with the default retention
    of 30 days no regulation pass takes the first run's frames. Where the note of the shifts lost the end of its last line as
    well, a few of its digits with it, that file's shift is lost, and said, before the pass takes its frames as a year old."""
    year = 365 * 86400
    server.configure(camera, continuous=True)
    set_offset = fake_wall_clock(server, tmp_path)
    set_offset(-year)
    (stream,) = server.start().guids()
    before = server.wait_for_recording(stream, 2 * FPS)
    server.stop()
    set_offset(0)
    server.start()
    index = server.storage / "video" / stream / "index"
    wait_until((index / ".shift").is_file, "the clock's shifts noted beside the catalogue")
    if loss == "a crash":
        server.kill()
    else:
        server.stop()
        (index / ".db").unlink()
    cut = loss.endswith("cut short")
    if cut:
        note = (index / ".shift").read_bytes()
        assert re.fullmatch(rb"\d+-\d+=315\d{5}\n", note), note  # a year, to the second or so
        (index / ".shift").write_bytes(note[:-4])
    passes = lambda: server.log().count("free disk space regulation check")  # noqa: E731
    seen = passes()
    server.start()
    wait_until(lambda: passes() > seen, "a regulation pass")
    wait_until(lambda: len(server.recorded(stream)) >= len(before) + FPS, "frames of the later run")
    kept = {bubble.time for bubble in server.recorded(stream)}
    assert all(bubble.time in kept for bubble in before) != cut
    server.stop()
    log = server.log()
    assert log.count("the clock went forward 365 days while the server was stopped") == 1
    assert cut or "recordings from" not in log
    assert log.count("/.shift' is damaged : 1 of its lines do not read") == cut


def test_the_journal_names_the_stream_and_the_whole_span_of_deleted_recordings(server, camera):
    """A stream that the configuration no longer has loses its recordings at the next start, and the journal's record names it
    and the whole span that it held, within the first 80 bytes that every reader of the journal shows."""
    server.configure(camera, continuous=True)
    (gone,) = server.start().guids()
    recorded = server.wait_for_recording(gone, 2 * FPS)
    server.stop()
    recorded = server.recorded(gone)
    server.configure(camera, continuous=True)
    (stream,) = server.start().guids()
    assert stream != gone
    wait_until(lambda: not (server.storage / "video" / gone).exists(), "the deletion")
    (comment,) = wait_until(lambda: [c for c in server.journal("STORAGE") if gone in c], "the journal's record")
    at = lambda bubble: time.strftime("%d/%m/%Y %H:%M", time.localtime(bubble.time / SECOND - 11_644_473_600))  # noqa: E731
    assert comment.startswith(f"{gone} : {at(recorded[0])} - {at(recorded[-1])} : "), comment
    assert len(comment) > 80 and comment.endswith("configuration"), comment


HELD_UP = re.compile(r"the server's threads were held up for ([0-9.]+) s, thread '([^']+)' the longest, of (\d+) that woke late")


def assert_held_up_once(server, stopped_for):
    """The log says one hold-up of the process, as long as the stop that the test made, which held more than one thread."""
    said = [(float(seconds), thread, int(threads)) for seconds, thread, threads in HELD_UP.findall(server.log())]
    where = f"the server's log is in {server.data_dir}"
    assert len(said) == 1 and len(re.findall("held up for", server.log())) == 1, (said, where)
    ((seconds, _, threads),) = said
    assert stopped_for - 0.5 <= seconds <= stopped_for + 1 and threads > 1, (said, f"stopped for {stopped_for:.2f} s", where)


def test_a_burst_after_a_hold_up_is_recorded_whole(server, cameras, camera):
    relays = [relay_to(camera, cameras) for _ in range(4)]
    server.configure(*relays, continuous=True)
    streams = server.start().guids()
    for stream in streams:
        server.wait_for_recording(stream, 1)
    server.process.send_signal(signal.SIGSTOP)
    try:
        paused = time.monotonic()
        goal = max(relay.frames for relay in relays) + 5 * FPS
        wait_until(lambda: min(relay.frames for relay in relays) >= goal, "five seconds of video in the sockets")
    finally:
        stopped_for = time.monotonic() - paused
        server.process.send_signal(signal.SIGCONT)
    # Every frame that reached the server from the first recorded one on is on the disk, whatever the camera did meanwhile.
    for stream in streams:
        recorded = [rtp_timestamp(bubble) for bubble in server.wait_for_recording(stream, goal)]
        sent = next(relay.stamps for relay in relays if recorded[0] in relay.stamps)
        first = sent.index(recorded[0])
        assert recorded == sent[first : first + len(recorded)]
    # The pause is said whether the server stops before it has settled or after.
    server.stop()

    # The backlog goes on in the same file, timed by the camera's clock as the frames before it were: their times rose by
    # themselves, and the store kept none just after the one before. The pause is said once.
    for stream in streams:
        files = list((server.storage / "video" / stream / "data").glob("DAT_*"))
        assert len(files) == 1, files
        times = [bubble.time for bubble in server.recorded(stream)]
        assert server.recorded(stream)[0].is_key and all(later > earlier for earlier, later in zip(times, times[1:]))
        assert not re.findall(rf"store of [^<]*\({stream}\) : [^<]*", server.log())
    assert_held_up_once(server, stopped_for)


def test_a_stop_asked_during_a_hold_up_ends_the_server_and_the_hold_up_is_said(server, camera):
    """SIGTERM comes while the server is stopped, as to a suspended machine that is shut down as it wakes: it stops in order as
    soon as it runs again, and says the hold-up once before it ends."""
    server.configure(camera.url, continuous=True)
    (stream,) = server.start().guids()
    server.wait_for_recording(stream, FPS)
    process = server.process
    process.send_signal(signal.SIGSTOP)
    try:
        paused = time.monotonic()
        wait_until(lambda: time.monotonic() - paused >= 3, "the pause")  # the length of the fault
        process.terminate()
    finally:
        stopped_for = time.monotonic() - paused
        process.send_signal(signal.SIGCONT)
    assert process.wait(PATIENCE) == 0
    server.process = None
    assert_held_up_once(server, stopped_for)


def test_a_camera_that_pauses_and_then_sends_its_backlog_is_stored_by_its_own_clock(server, camera):
    """The camera's process is stopped for 3 s, as a loaded camera or a simulated one that the machine ran late: it then sends the
    frames that it took meanwhile at once. They keep the camera's spacing in the store, with no gap and no burst, in the same
    file, and nothing is said: the server was not held up, and no frame went missing."""
    server.configure(camera.url, continuous=True)
    (stream,) = server.start().guids()
    server.wait_for_recording(stream, 2 * FPS)
    camera.process.send_signal(signal.SIGSTOP)
    try:
        stopped = time.time()
        time.sleep(3)  # the length of the fault
    finally:
        camera.process.send_signal(signal.SIGCONT)
    unix = lambda bubble: bubble.time / SECOND - 11_644_473_600  # noqa: E731
    recorded = wait_until(lambda: unix((each := server.recorded(stream))[-1]) > stopped + 5 and each, "5 s after the pause")
    steps = [(later.time - earlier.time) / SECOND - ((rtp_timestamp(later) - rtp_timestamp(earlier)) % (1 << 32)) / VIDEO_CLOCK
             for earlier, later in zip(recorded, recorded[1:])]
    assert max(map(abs, steps)) < 0.001, max(steps, key=abs)
    frames = [rtp_timestamp(bubble) for bubble in recorded]
    assert all((later - earlier) % (1 << 32) == VIDEO_CLOCK // FPS for earlier, later in zip(frames, frames[1:]))
    assert len(list((server.storage / "video" / stream / "data").glob("DAT_*"))) == 1
    log = server.log()
    assert not re.findall(r"store of [^<]*|held up for [^<]*|stepped [^<]*", log) and not server.warnings("rtsp", log)


class Cable:
    """A relay to a camera that misbehaves as a camera does: it closes or resets its connection, refuses connections for a while
    as a camera that reboots, sends its first media ahead of the reply to PLAY, or offers only H.265. It notes when each
    connection was accepted and the RTP timestamps of the video frames that it passed on, by connection."""

    def __init__(self, camera, behaviour):
        self.camera, self.behaviour = camera, behaviour
        self.port = free_port()
        self.url = f"rtsp://127.0.0.1:{self.port}/live"
        self.accepted = []  # monotonic times
        self.stamps = []  # one list a connection
        self.current = []
        self.stopped = False
        self.sending = threading.Lock()  # held while a packet goes to the server and is noted
        self.held_back = False  # nothing more goes to the server on this connection: a reset is coming
        self.listen()

    def listen(self):
        self.listener = socket.create_server(("127.0.0.1", self.port))
        Relay.spawn(self.accept, self.listener)

    def accept(self, listener):
        while True:
            server = listener.accept()[0]
            camera = socket.create_connection(("127.0.0.1", self.camera.port))
            self.current = [server, camera]
            with self.sending:
                self.held_back = False
            self.accepted.append(time.monotonic())
            self.stamps.append(stamps := [])
            play = threading.Event()
            Relay.spawn(self.to_camera, server, camera, play)
            Relay.spawn(self.to_server, camera, server, play, stamps)

    @staticmethod
    def to_camera(server, camera, play):
        try:
            while data := server.recv(65536):
                if b"PLAY " in data:
                    play.set()
                camera.sendall(data)
        finally:
            server.close()  # only now, when no thread reads it, does a close of the system's socket happen

    def to_server(self, camera, server, play, stamps):
        stream = camera.makefile("rb")
        held = None  # the reply to PLAY, while media goes ahead of it
        while first := stream.read(1):
            if first == b"$":
                packet = first + stream.read(3)
                packet += stream.read(int.from_bytes(packet[2:], "big"))
                with self.sending:
                    if self.held_back:
                        continue
                    server.sendall(packet)
                    if packet[1] == 0 and packet[5] >= 0x80:  # the last packet of a video frame
                        stamps.append(int.from_bytes(packet[8:12], "big"))
                    if held and len(stamps) == 3:
                        server.sendall(held)
                        held = None
                continue
            reply = first + b"".join(iter(lambda: stream.readline(), b"\r\n")) + b"\r\n"
            length = re.search(rb"Content-Length: *(\d+)", reply, re.I)
            reply += stream.read(int(length[1])) if length else b""
            if self.behaviour == "h265":
                reply = reply.replace(b"H264/90000", b"H265/90000")
            if self.behaviour == "early" and play.is_set() and held is None and not stamps:
                held = reply
                continue
            server.sendall(reply)

    def drop(self, how):
        """Ends the connection of the moment to the server, with a FIN or with a RST, and the one to the camera. A RST throws
        away what the relay's socket has not yet had acknowledged, which never reached the server, so before one the relay
        stops passing packets on and waits until the server's side has had every byte noted as sent."""
        server, camera = self.current
        if how == "reset":
            with self.sending:
                self.held_back = True
            wait_until(lambda: unacknowledged(server) == 0, "the server's acknowledgement of every byte sent")
        with contextlib.suppress(OSError):
            if how == "reset":
                server.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            server.shutdown(socket.SHUT_RD if how == "reset" else socket.SHUT_RDWR)  # wakes its reader, which closes it
            camera.shutdown(socket.SHUT_RDWR)

    def refuse(self):
        self.stop_listening()
        self.drop("reset")

    def stop_listening(self):
        with contextlib.suppress(OSError):
            self.listener.shutdown(socket.SHUT_RDWR)  # ends the accept under way, after which connections are refused
        self.listener.close()

    def stop(self):
        self.stop_listening()
        if self.current:
            self.drop("close")


def unacknowledged(sock):
    """The bytes of a TCP socket's send queue that its peer has not acknowledged yet."""
    return struct.unpack("i", fcntl.ioctl(sock.fileno(), termios.TIOCOUTQ, b"\0\0\0\0"))[0]


def recorded_stamps(server, stream):
    return [rtp_timestamp(bubble) for bubble in server.recorded(stream)]


@pytest.mark.parametrize("fault", ["close", "reset", "refuse", "early", "h265"])
def test_a_camera_that_drops_out_is_back_in_seconds_with_nothing_lost(server, cameras, camera, fault):
    cable = Cable(camera, fault)
    cameras.all.append(cable)
    server.configure(cable, continuous=True)
    (stream,) = server.start().guids()

    if fault == "h265":
        wait_until(lambda: len(cable.accepted) >= 2, "a second attempt", 2 * PATIENCE)
        notes = server.log().count("video codec H.265 is not supported")
        assert server.recorded(stream) == [] and 1 <= notes <= len(cable.accepted)
        assert cable.accepted[1] - cable.accepted[0] >= 0.8 * 30  # the slowest pace of the reconnection rule
        return

    server.wait_for_recording(stream, FPS)
    if fault == "early":
        # The frames that went ahead of the reply are recorded, the first key frame with them.
        first = cable.stamps[0][0]
        assert recorded_stamps(server, stream)[0] == first
        assert_plays(server.recorded(stream), camera)
        return

    dropped = time.monotonic()
    if fault == "refuse":
        cable.refuse()
        time.sleep(90)  # a camera that reboots
        back = time.monotonic()
        cable.listen()
    else:
        cable.drop(fault)
        back = dropped
    sent = cable.stamps[0]
    wait_until(lambda: len(cable.accepted) >= 2, "the next attempt", 2 * PATIENCE)
    answered = cable.accepted[-1]
    # Every frame that went out before the fault is kept, and the recording goes on with those of the new connection.
    wait_until(lambda: set(recorded_stamps(server, stream)) & set(cable.stamps[-1]), "frames of the new connection")
    recording = time.monotonic()
    stamps = recorded_stamps(server, stream)
    first = sent.index(stamps[0])
    assert stamps[: len(sent) - first] == sent[first:]
    assert_plays(server.recorded(stream)[: len(sent) - first], camera)
    print(f"{fault}: asked again {answered - back:.1f} s after the camera could answer, recording {recording - answered:.1f} s later")
    # A camera that does not answer is knocked at every second, give or take 20 %, and asked at once when it answers.
    assert answered - back <= 1.2 + 2
    assert recording - answered <= 2 + 1  # the store writes every 500 ms


def recorded_count(server, stream):
    return len(server.recorded(stream))


@pytest.mark.timeout(600)
def test_a_camera_that_comes_back_is_recorded_within_2_s_of_listening_whatever_the_outage(server, cameras):
    """A little under four minutes: the outages last 3 s, 30 s and 3 min."""
    camera = cameras.rtsp()
    server.configure(camera, continuous=True)
    (stream,) = server.start().guids()
    server.wait_for_recording(stream, FPS)
    delays = []
    for outage in (3, 30, 180):
        camera.stop()
        # Whatever the camera had sent is on the disk well within the outage; a frame after it can only be a new one.
        time.sleep(outage)
        before = recorded_count(server, stream)
        camera.start()
        listening = time.monotonic()
        wait_until(lambda: recorded_count(server, stream) > before, f"the recording after {outage} s")
        delays.append(time.monotonic() - listening)
    print("recording again after", ", ".join(f"{delay:.2f} s" for delay in delays))
    assert max(delays) <= 2
    # One line and one record an outage, however many knocks it took.
    assert server.log().count("receives nothing") == 3
    assert wait_until(lambda: len(server.journal("STREAM")) >= 3, "the journal") and len(server.journal("STREAM")) == 3


def test_a_camera_whose_video_cannot_be_recorded_says_why_everywhere(server, cameras, camera):
    cable = Cable(camera, "h265")
    cameras.all.append(cable)
    server.configure(cable, continuous=True)
    (stream,) = server.start().guids()
    reason = "video codec that cannot be recorded: H.265"
    # The state and its reason are two lines that the listing may catch between them, as a new attempt begins or ends.
    said = f"stream.0.video.state=disconnected\r\nstream.0.video.fault={reason}\r\n"
    wait_until(lambda: said in server.get("/streams.cgi").body.decode("cp1252"), "the state and its reason")
    xml = server.get("/streams.xml").body.decode()
    assert f"<state>disconnected</state>" in xml and f"<fault>{reason}</fault>" in xml
    for page in ("image.cgi", "video.cgi"):
        answer = server.get(f"/{page}?guid={stream}")
        assert (answer.status, answer.headers["Content-Type"], answer.body) == (503, "text/plain; charset=windows-1252", f"{reason}\r\n".encode()), page

    # As the native protocol has it: not connected, and a live stream that waits for frames.
    client = Client(server.native_port, USER, PASSWORD)
    assert client.call(29, guid(stream)).int() == 1
    assert len(client.call(6, guid(stream), ints(QUALITY)).take(16)) == 16

    assert len(re.findall(r"receives nothing : .*H\.265", server.log())) == 1
    (comment,) = wait_until(lambda: [comment for comment in server.journal("STREAM") if reason in comment], "the journal")
    assert comment.startswith("cam0")


def stop_reading(server, stream, kind):
    """A viewer of the live stream, or of its recording from its first picture, that asks for it and never reads: its socket,
    and what must live as long."""
    if kind == "rtsp":
        viewer = Viewer(server, stream)
        return viewer.socket, viewer
    if kind in ("native", "playback"):
        client = Client(server.native_port, USER, PASSWORD)
        if kind == "native":
            data = client.stream(6, guid(stream), ints(QUALITY))
        else:
            # A playback that reaches the end of the recording falls silent: it begins 3 s behind the camera, and fills what
            # the system buffers for it long before it could catch up.
            first = server.wait_for_recording(stream, 3 * FPS)[0]
            (found,) = client.series(12, guid(stream), date(first.time - 1), ints(1, QUALITY))
            data = client.stream(7, guid(stream), found.guid)
        return data.socket, (client, data)
    web = socket.create_connection(("127.0.0.1", server.http_port), timeout=PATIENCE)
    login = base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()
    web.sendall(f"GET /video.cgi?guid={stream} HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic {login}\r\n\r\n".encode())
    return web, None


@pytest.mark.parametrize("kind", ["web", "rtsp", "native", "playback"])
def test_a_viewer_that_stops_reading_is_dropped_and_costs_nobody_a_frame(server, cameras, tmp_path, kind):
    # Large frames fill what the system buffers for the connection within seconds.
    camera = make_camera(cameras, tmp_path, "--pattern", "snow", "--bitrate", "8000")
    server.configure(camera, continuous=True)
    (stream,) = server.start().guids()
    server.wait_for_picture(stream)
    other = Viewer(server, stream)
    reading = threading.Event()
    reading.set()

    def watch():
        with contextlib.suppress(OSError):
            while reading.is_set():
                other.read()

    watcher = threading.Thread(target=watch)
    watcher.start()
    try:
        stuck, _ = stop_reading(server, stream, kind)
        limit = f"tcp send to 127.0.0.1:{stuck.getsockname()[1]} timed out after 5000 ms"
        wait_until(lambda: limit in server.log(), "the viewer's limit", 2 * PATIENCE)
        seen = len(other.frames)
        wait_until(lambda: len(other.frames) >= seen + FPS, "more frames for the other viewer")
    finally:
        reading.clear()
        watcher.join()

    # The server reset the connection, so that the viewer finds the end at once, after what its own buffer had taken in, and
    # not after the megabytes that the server's system still held for it.
    stuck.settimeout(PATIENCE)
    stale, started = 0, time.monotonic()
    with pytest.raises(ConnectionResetError):
        while data := stuck.recv(1 << 20):
            stale += len(data)
    assert time.monotonic() - started < 1
    assert stale <= stuck.getsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF)
    # The camera and the other viewer lost nothing meanwhile: each of its frames is a recorded one, in the same order.
    server.stop()
    recorded = [bubble.payload[-TAIL:] for bubble in server.recorded(stream)]
    watched = [tail for tail, _ in other.frames]
    start = recorded.index(watched[0])
    assert recorded[start : start + len(watched)] == watched
    assert_plays(server.recorded(stream), camera)


def recorded_files(server, stream):
    """The bubbles of each data file, in the order of writing."""
    files = [RecordFile(path) for path in (server.storage / "video" / stream / "data").glob("DAT_*")]
    files.sort(key=lambda file: struct.unpack("<2Q", file.guid))
    return [[parse_bubble(record) for record in file.records.values()] for file in files]


@pytest.mark.parametrize("bitrate", [500, 8000], ids=["the backlog whole", "a camera that gives up"])
def test_a_long_pause_of_the_server_writes_ordinary_files(server, cameras, tmp_path, bitrate):
    """The server is stopped for 40 s, as a machine that was suspended, while its camera sends over RTSP/TCP. At 500 kbit/s the
    sockets keep the whole backlog, which comes at once; at 8 Mbit/s the camera gives the session up and the server connects
    again. Either way the store goes on in the same file, from its key frame, with the camera's own spacing and times that rise;
    the pause is said once."""
    camera = make_camera(cameras, tmp_path, "--bitrate", str(bitrate), "--pattern", "snow", "--size", "640x480")
    server.configure(camera, continuous=True)
    (stream,) = server.start().guids()
    server.wait_for_recording(stream, 2 * FPS)
    server.process.send_signal(signal.SIGSTOP)
    try:
        paused = time.monotonic()
        wait_until(lambda: time.monotonic() - paused >= 40, "the pause", limit=60)
    finally:
        stopped_for = time.monotonic() - paused
        server.process.send_signal(signal.SIGCONT)
    # The backlog may come within milliseconds; five more seconds after it.
    server.wait_for_recording(stream, len(server.recorded(stream)) + 5 * FPS)
    server.stop()

    (recorded,) = recorded_files(server, stream)
    assert recorded[0].is_key
    runs = [[recorded[0]]]
    for earlier, later in zip(recorded, recorded[1:]):
        assert later.time > earlier.time
        spacing = (later.time - earlier.time) / SECOND
        rtp_spacing = ((rtp_timestamp(later) - rtp_timestamp(earlier)) % (1 << 32)) / VIDEO_CLOCK
        if spacing > 1:
            runs.append([])
        else:
            assert abs(spacing - rtp_spacing) < 0.001, (len(runs[-1]), spacing, rtp_spacing, later.timestamp)
        runs[-1].append(later)
    for run in runs:
        assert_plays(run, camera)
    assert_held_up_once(server, stopped_for)
    log = server.log()
    # What the camera dropped is the camera's loss; what the server's own rings could not hold of the burst is said, once. No
    # time of the store wavers, steps or jumps.
    said = [line for line in re.findall(r"store of [^<]*", log) if stream in line]
    shape = [(len(run), run[0].time, run[-1].time, run[0].is_key) for run in runs]
    print("runs of", [len(run) for run in runs], "frames; said:", said)
    assert len(runs) <= 2 and len(said) <= 1 and all(" lost data : " in line for line in said), (said, shape, f"logs in {tmp_path}")
