"""What the recordings keep on a bad day: a disk that runs full or is small, a storage folder that is deleted, a folder that turns
read-only for a while, and a clock that is stepped back and then forward. A disk is a small image in the test's folder, and a
folder that turns read-only is seen through FUSE; both are mounted only in a private mount namespace of the server. The clock is
stepped for the server alone."""

import collections
import contextlib
import os
import re
import shutil
import socket
import struct
import subprocess
import time
from pathlib import Path

import pytest
from harness import PEERS_DIR, wait_until
from native_client import QUALITY, Client, date, guid, ints
from server_fixture import FILETIME_OF_1970, PASSWORD, USER, parse_bubble
from store_reader import RecordFile, read_data_store
from test_faults import FPS, SECOND, Relay, assert_plays, camera, fake_wall_clock, from_first_key, make_camera, relay_to, rtp_timestamp  # noqa: F401

MEGABYTE = 1 << 20


class CountingRelay(Relay):
    """A relay that counts the frames of every connection, for a camera that a restarted server calls again."""

    def accept(self):
        while True:
            server, camera = self.listener.accept()[0], socket.create_connection(("127.0.0.1", self.camera.port))
            self.sockets += [server, camera]
            self.spawn(self.copy, server, camera)
            self.spawn(self.count_and_spoil, camera, server)


class Volume:
    """An ext4 disk of its own, with no blocks reserved for root, that only the programs started through `wrapper` see at
    `point`."""

    def __init__(self, folder, point, megabytes):
        self.image, self.point = folder / "volume.img", Path(point)
        subprocess.run(["truncate", "-s", f"{megabytes}M", self.image], check=True)
        subprocess.run(["mkfs.ext4", "-q", "-F", "-m", "0", self.image], check=True)
        self.point.mkdir(exist_ok=True)
        self.wrapper = ["unshare", "-m", "sh", "-c", 'mount -o loop "$0" "$1" && shift && exec "$@"', str(self.image), str(self.point)]
        if subprocess.run([*self.wrapper, "true"], capture_output=True).returncode != 0:
            pytest.skip("this machine mounts no disk image in a private namespace")


def start_on(server, wrapper, point):
    """Starts the server through the wrapper; its storage is then read through the server's own view of the files."""
    server.storage = Path(point)
    server.start(wrapper=wrapper)
    server.storage = Path(f"/proc/{server.process.pid}/root{point}")
    return server.guids()


def stop_on(server, point):
    server.stop()
    server.storage = Path(point)


def volume_room(folder):
    """The room of a test's volume. A folder on the disk that holds the volume, as when the folder vanished and was made anew,
    fails the test before anything fills that disk."""
    room = os.statvfs(folder)
    assert room.f_blocks * room.f_frsize <= 512 * MEGABYTE, f"{folder} is not on a volume of the test"
    return room


def fill(path):
    """Writes until the disk has no room left."""
    volume_room(path.parent)
    with open(path, "ab", buffering=0) as ballast:
        try:
            while ballast.write(bytes(MEGABYTE)):
                pass
        except OSError as error:
            assert error.errno == 28


def leave_room(path, megabytes):
    """Takes all the disk's room but `megabytes` in one step, so that the server never sees the disk full on the way there. A
    write of the server's between the measure and the step leaves that much less, and the step is taken again."""
    while True:
        room = volume_room(path.parent)
        with open(path, "wb") as ballast:
            try:
                return os.posix_fallocate(ballast.fileno(), 0, room.f_bavail * room.f_frsize - megabytes * MEGABYTE)
            except OSError as error:
                assert error.errno == 28
                ballast.truncate(0)


def left_by_others(storage, ballast):
    """What the other data leaves of the disk, in MB, as the server counts it: the free room and the room of every file but the
    ballast. The server's own writing and deleting move room from the one to the other and change nothing, but for a file that
    goes while it is counted."""
    room = os.statvfs(storage)
    taken = 0
    for path in storage.rglob("*"):
        with contextlib.suppress(FileNotFoundError):
            if path != ballast and path.is_file():
                taken += path.stat().st_blocks * 512
    return (room.f_bavail * room.f_frsize + taken) / MEGABYTE


def journal(server, category="STORAGE"):
    """The comments of the event journal's records of that category (docs/formats/event-journal.md), in no order."""
    data = next(Path(server.environment["TOVU_DATA_HOME"]).rglob("system.log")).read_bytes()
    slots = (data[8 + 288 * k : 8 + 288 * (k + 1)] for k in range((len(data) - 16) // 288))
    text = lambda field: field.split(b"\0")[0].decode("cp1252")  # noqa: E731
    return [text(slot[128:208]) for slot in slots if slot[0] == 1 and text(slot[48:64]) == category]


def assert_sent_frames_recorded(recorded, relay):
    """Every frame that the camera sent from the first recorded one on is on the disk, in order."""
    stamps = [rtp_timestamp(bubble) for bubble in recorded]
    first = relay.stamps.index(stamps[0])
    assert stamps == relay.stamps[first : first + len(stamps)]


def file_beginnings(server, stream):
    """The first bubble of each file of the stream that is on the disk now, by the file's GUID."""
    beginnings = {}
    for path in server.storage.glob(f"video/{stream}/data/DAT_*"):
        try:
            file = RecordFile(path)
        except (FileNotFoundError, struct.error):  # it is just being made, or deleted
            continue
        if file.records:
            beginnings[file.guid] = parse_bubble(next(iter(file.records.values())))
    return beginnings


def test_a_full_disk_costs_no_recording(server, cameras, tmp_path):
    """Ten times the disk runs full and stays full while the camera sends two seconds of video. The first time the server makes
    room at once by deleting an earlier recording; the other times it ends and removes its own oldest files, however new, as
    the floor asks. Whatever is left is all that the camera sent since the first frame kept."""
    camera = make_camera(cameras, tmp_path, "--pattern", "snow", "--bitrate", "4000")  # through what ext4 set aside for a file
    volume = Volume(tmp_path, server.storage, 48)
    relay = CountingRelay(camera)
    cameras.all.append(relay)
    server.configure(relay, continuous=True, decode=False)
    (stream,) = start_on(server, volume.wrapper, volume.point)
    earlier = server.wait_for_recording(stream, 2 * FPS)
    stop_on(server, volume.point)
    relay.stamps.clear()
    relay.frames = 0

    start_on(server, volume.wrapper, volume.point)
    server.wait_for_recording(stream, len(earlier) + FPS)
    # A write that fails, or a pass of regulation that makes room before one does.
    def noticed():
        log = server.log()
        return log.count("write error code 28") + log.count("free disk space regulation at '")

    beginnings = {}
    for round in range(10):
        beginnings.update(file_beginnings(server, stream))
        seen = noticed()
        fill(server.storage / "ballast")
        if round == 0:  # the old recording goes, and the ballast stays
            wait_until(lambda: not any(bubble.time == earlier[0].time for bubble in server.recorded(stream)), "room made")
        wait_until(lambda: noticed() > seen, "the full disk noticed")
        full_at = relay.frames
        wait_until(lambda: relay.frames >= full_at + 2 * FPS, "two seconds of video for a full disk")
        (server.storage / "ballast").unlink()
        wait_until(lambda: len(relay.stamps) >= full_at + 3 * FPS, "video after the fill")
        wait_until(lambda: rtp_timestamp(server.recorded(stream)[-1]) in relay.stamps[full_at + 2 * FPS :], "the recording to catch up")
    recorded = server.recorded(stream)
    assert_sent_frames_recorded(recorded, relay)
    assert_plays(from_first_key(recorded), camera)
    beginnings.update(file_beginnings(server, stream))
    print(f"{len(beginnings)} files seen, {server.log().count('nothing closed to remove')} ended for room while open")
    assert all(bubble.is_key for bubble in beginnings.values()), [bubble.is_key for bubble in beginnings.values()]

    # Once an episode, and a fill is one or two of them, not once a status or once a write.
    episodes = re.findall(rf"write error code 28 : stream '[^']*' \({stream}\) at '[^']*{volume.point.name}", server.log())
    assert len(episodes) <= 20
    assert len([line for line in journal(server) if line.startswith("Recording write error 28")]) <= 2 * 20
    stop_on(server, volume.point)


def test_the_server_starts_on_a_disk_that_recording_filled(server, cameras, tmp_path):
    """The recording runs into a disk that stays full, records a little more once there is room, and the server is stopped, which
    keeps the catalogue, and started again on it once the disk is full: it starts, serves live pictures, makes room from its
    oldest recording and records; the stream list shows the fault while it lasts."""
    camera = make_camera(cameras, tmp_path, "--pattern", "snow", "--bitrate", "4000")  # through what ext4 set aside for a file
    volume = Volume(tmp_path, server.storage, 48)
    server.configure(camera, continuous=True)
    (stream,) = start_on(server, volume.wrapper, volume.point)
    earlier = server.wait_for_recording(stream, 3 * FPS)  # which leaves room for more than the first batches once it goes
    fill(server.storage / "ballast")
    wait_until(lambda: "write error code 28" in server.log(), "a write on the full disk")
    faults = lambda: re.findall(r"video\.storage=([^\r\n]+)", server.get("/streams.cgi").body.decode("cp1252"))  # noqa: E731
    # The disk stays full: what the free-space pass frees of the recordings, the ballast takes again.
    ballast = server.storage / "ballast"
    wait_until(lambda: fill(ballast) or faults() == ["The storage folder refuses writes"], "the fault in the stream list")
    # On a disk that other data keeps full the pass removes the recordings as they come, so that what a stop leaves of them may
    # be less than one batch of pictures, and then the next start has no room to make. Room that lasts lets the camera record
    # more than a second, which the stop keeps, so that the disk that the next start finds full is one that recording filled.
    room_at = FILETIME_OF_1970 + int(time.time() * SECOND)
    os.truncate(ballast, ballast.stat().st_size - 8 * MEGABYTE)
    wait_until(lambda: len([bubble for bubble in server.recorded(stream) if bubble.time > room_at]) >= 1.5 * FPS, "a recording with room")
    stop_on(server, volume.point)
    # A strict reader finds every file listed in the catalogue, which the stop wrote after the disk had refused frames.
    reader = [*volume.wrapper, "/usr/bin/python3", "-B", PEERS_DIR / "store_reader.py", volume.point / "video" / stream]
    assert subprocess.run(list(map(str, reader)), stdout=subprocess.DEVNULL).returncode == 0
    # The stop gave back what ext4 had set aside for the open files, and small files fit in the blocks that a large one cannot use.
    top_up = 'cat /dev/zero >> "$0/ballast" 2>/dev/null; i=0; while printf x > "$0/crumb$i" 2>/dev/null; do i=$((i+1)); done'
    subprocess.run([*volume.wrapper, "sh", "-c", top_up, volume.point], check=True)

    restarted_at = FILETIME_OF_1970 + int(time.time() * SECOND)
    start_on(server, volume.wrapper, volume.point)
    wait_until(lambda: re.search(r"storage folder '[^']*' cannot be written : error 28", server.log()), "the fault in the log")
    server.wait_for_picture(stream)
    # What the room holds may be short, since the open file is not the pass's to end: a frame of this run is enough.
    wait_until(lambda: earlier[0] not in (recorded := server.recorded(stream)) and any(bubble.time > restarted_at for bubble in recorded),
               "room and a new recording")
    # Until the user frees some room, what the pass frees may be taken again at once, so the fault may come back; room that lasts
    # ends it, and the stream list says so.
    os.truncate(server.storage / "ballast", 20 * 2**20)
    wait_until(lambda: not faults(), "the fault to end")
    wait_until(lambda: any(line.startswith("The storage folder refuses writes 28") for line in journal(server)), "the journal")
    assert (server.storage / "ballast").exists()  # not ours to delete
    stop_on(server, volume.point)


def test_a_small_disk_keeps_its_recordings_and_shows_the_floor_in_force(server, camera, tmp_path):
    volume = Volume(tmp_path, server.storage, 48)
    server.configure(camera, continuous=True, decode=False)
    (stream,) = start_on(server, volume.wrapper, volume.point)
    earlier = server.wait_for_recording(stream, FPS)
    stop_on(server, volume.point)

    checks = server.log().count("free disk space regulation check")
    start_on(server, volume.wrapper, volume.point)
    wait_until(lambda: server.log().count("free disk space regulation check") > checks, "a free-space pass")
    stop_on(server, volume.point)  # the pass is over once the server has stopped

    start_on(server, volume.wrapper, volume.point)
    kept = server.recorded(stream)
    assert kept[: len(earlier)] == earlier
    stop_on(server, volume.point)
    floors = re.findall(r"free space floor at '[^']*' : keep (\d+)Mo of (\d+)Mo \(minimum 10240Mo\)", server.log())
    assert floors and all(int(keep) == int(total) // 10 for keep, total in floors)
    assert "free disk space regulation at" not in server.log()


def test_a_deleted_storage_folder_is_noticed_at_once_and_the_recording_goes_on(server, cameras, camera):
    relay = relay_to(camera, cameras)
    server.configure(relay, continuous=True, decode=False)
    (stream,) = server.start().guids()
    server.wait_for_recording(stream, FPS)
    deleted_at = relay.frames
    shutil.rmtree(server.storage / "video" / stream)

    wait_until(lambda: len(server.recorded(stream)) >= 2 * FPS, "a new recording")
    assert "was deleted or replaced" in server.log()
    wait_until(lambda: journal(server), "the loss in the journal")
    server.stop()
    recorded = list(read_data_store(server.storage / "video" / stream))
    first = relay.stamps.index(rtp_timestamp(server.recorded(stream)[0]))
    print(f"{first - deleted_at} frames were lost with the deleted folder")
    assert first - deleted_at <= 2 * FPS  # the check comes every second
    assert len(recorded) == len(server.recorded(stream))
    assert_sent_frames_recorded(server.recorded(stream), relay)
    assert journal(server) == ["Recording deleted from the disk, resumed in a new file"]


def start_on_switchable_folder(server, tmp_path):
    """Starts the server on a storage folder that turns read-only, even through the files that are open, while the file that it
    answers exists (tests/peers/switchable_folder.py). Answers the folder's backing, where the files are, and that switch."""
    point, backing, switch = server.storage, tmp_path / "backing", tmp_path / "read-only"
    point.mkdir(exist_ok=True)
    backing.mkdir()
    mount = '/usr/bin/python3 -B "$0" "$1" "$2" "$3" & i=0; until mountpoint -q "$2"; do i=$((i+1)); [ $i -le 600 ] || exit 1; sleep 0.05; done'
    wrapper = ["unshare", "-m", "sh", "-c", mount + '; shift 3; exec "$@"', PEERS_DIR / "switchable_folder.py", backing, point, switch]
    if subprocess.run([*map(str, wrapper), "true"], capture_output=True).returncode != 0:
        pytest.skip("this machine allows no private FUSE mount")
    guids = server.start(wrapper=list(map(str, wrapper))).guids()
    server.storage = backing
    return guids, backing, switch


def test_a_folder_that_was_read_only_for_a_while_leaves_every_file_sealed(server, cameras, camera, tmp_path):
    """The storage turns read-only while the camera sends two seconds of video, then writable again."""
    relay = relay_to(camera, cameras)
    server.configure(relay, continuous=True, decode=False)
    (stream,), backing, switch = start_on_switchable_folder(server, tmp_path)
    server.wait_for_recording(stream, FPS)

    switch.touch()
    turned_at = relay.frames
    wait_until(lambda: "write error code 30" in server.log(), "the failure in the log")
    wait_until(lambda: relay.frames >= turned_at + 2 * FPS, "two seconds of video for a read-only folder")
    switch.unlink()
    wait_until(lambda: len(relay.stamps) >= turned_at + 3 * FPS, "video after the folder came back")
    wait_until(lambda: rtp_timestamp(server.recorded(stream)[-1]) in relay.stamps[turned_at + 2 * FPS :], "the recording to catch up")
    server.stop()

    recorded = list(read_data_store(backing / "video" / stream))  # a strict reader: every file sealed and listed
    assert len(recorded) == len(server.recorded(stream))
    assert_sent_frames_recorded(server.recorded(stream), relay)
    creations = collections.Counter(Path(path).parent.parent.name for path in re.findall(r"create file '([^']*)' failed", server.log()))
    assert all(count <= 1 for count in creations.values()), creations
    assert len(re.findall(rf"write error code 30 : stream '[^']*' \({stream}\)", server.log())) == 1


@pytest.mark.timeout(300)
def test_an_outage_longer_than_the_recording_switch_holds_loses_only_what_it_could_not_hold(server, cameras, tmp_path):
    """The storage stays read-only for 40 s, about twice what the recording switch holds of a camera of 4 Mbit/s (10 MB). The
    recording goes on at the oldest key frame that the switch still holds, and the log says once how much is missing."""
    outage = 40
    camera = make_camera(cameras, tmp_path, "--pattern", "snow", "--bitrate", "4000")
    relay = relay_to(camera, cameras)
    server.configure(relay, continuous=True, decode=False)
    (stream,), backing, switch = start_on_switchable_folder(server, tmp_path)
    server.wait_for_recording(stream, FPS)

    switch.touch()
    turned_at = relay.frames
    wait_until(lambda: "write error code 30" in server.log(), "the failure in the log")
    wait_until(lambda: relay.frames >= turned_at + outage * FPS, "the outage", 2 * outage)
    switch.unlink()
    back_at = relay.frames
    wait_until(lambda: len(relay.stamps) >= back_at + 3 * FPS, "video after the folder came back")
    wait_until(lambda: rtp_timestamp(server.recorded(stream)[-1]) in relay.stamps[back_at:], "the recording to catch up")
    server.stop()

    recorded = server.recorded(stream)
    assert len(list(read_data_store(backing / "video" / stream))) == len(recorded)  # every file sealed and listed
    places = [relay.stamps.index(rtp_timestamp(bubble)) for bubble in recorded]
    gaps = [at for at in range(1, len(places)) if places[at] != places[at - 1] + 1]
    assert len(gaps) == 1, gaps  # what the switch held went to the disk, and then all that came after it
    (gap,) = gaps
    lost = (places[gap] - places[gap - 1] - 1) / FPS
    print(f"a read-only folder for {(back_at - turned_at) / FPS:.1f} s lost {lost:.2f} s of video")
    assert recorded[gap].is_key
    assert places[gap - 1] >= turned_at - FPS  # the batch that was waiting for the disk is kept
    assert lost <= (back_at - turned_at) / FPS - 10
    said = re.findall(rf"store of stream '{stream}'[^\n]* lost data : ([0-9.]+) s", server.log())
    assert len(said) == 1 and abs(float(said[0]) - lost) <= 0.2, said
    assert_plays(recorded[gap:], camera)


def test_other_data_that_leaves_less_than_the_floor_is_said_once_with_its_end(server, camera, tmp_path):
    """Other data fills a disk of 48 MB to within 2 MB, which with what has been recorded so far is less than its floor of a
    tenth: the recordings go as they are written, which the log and the journal say once, with the room that the other data
    leaves, and once more when the other data has gone."""
    volume = Volume(tmp_path, server.storage, 48)
    server.configure(camera, continuous=True, decode=False)
    (stream,) = start_on(server, volume.wrapper, volume.point)
    server.wait_for_recording(stream, FPS)
    ballast = server.storage / "ballast"
    # Had the disk been full on the way, the server could have said the squeeze with the room of that instant.
    leave_room(ballast, 2)
    # The other data leaves more than the 2 MB: the recordings so far.
    left = left_by_others(server.storage, ballast)
    wait_until(lambda: any(line.startswith("Other data: recordings deleted") for line in journal(server)), "the squeeze said")
    deletions = server.log().count("delete file with id")
    wait_until(lambda: server.log().count("delete file with id") >= deletions + 5, "recordings deleted as they come")
    ballast.unlink()
    wait_until(lambda: "are kept again" in server.log(), "the end of the squeeze")
    stop_on(server, volume.point)

    said = sorted(line for line in journal(server) if line.startswith("Other data"))
    assert len(said) == 2, said
    print(f"the other data left {left:.2f} MB; the journal: {said}")
    squeezed = re.fullmatch(r"Other data: recordings deleted as they are written (\d+)/(\d+) MB", said[0])
    assert squeezed and 2 <= int(squeezed[1]) <= int(squeezed[2]) and abs(int(squeezed[1]) - left) < 1.5, (said, left)
    assert re.fullmatch(r"Other data: recordings kept again \d+/\d+ MB", said[1]), said
    logged = re.findall(r"recordings on '[^']*' are deleted as they are written : other data leaves (\d+) MB free against a "
                        r"floor of (\d+) MB", server.log())
    assert logged == [squeezed.groups()], logged


def test_a_playback_goes_on_when_the_free_space_pass_deletes_its_file(server, cameras, tmp_path):
    """A native playback opens at the oldest frame of a small disk, and other data then takes the room left above the floor: the
    free-space pass deletes that file while it is played, and the playback goes on into the later recordings."""
    camera = make_camera(cameras, tmp_path, "--pattern", "snow", "--bitrate", "1500")
    volume = Volume(tmp_path, server.storage, 48)
    server.configure(camera, continuous=True, decode=False)
    (stream,) = start_on(server, volume.wrapper, volume.point)
    data = server.storage / "video" / stream / "data"

    def oldest_files():
        files = []
        for path in data.glob("DAT_*"):
            try:
                files.append((RecordFile(path), path))
            except (FileNotFoundError, struct.error):  # it is just being made, or deleted
                pass
        return sorted(files, key=lambda pair: struct.unpack("<2Q", pair[0].guid))

    ((oldest, path), _) = wait_until(lambda: len(files := oldest_files()) >= 2 and files[:2], "a second file")
    played = [parse_bubble(record).time for record in oldest.records.values()]
    client = Client(server.native_port, USER, PASSWORD)
    (first,) = client.series(12, guid(stream), date(played[0] - 1), ints(1, QUALITY))
    playback = client.stream(7, guid(stream), first.guid)
    assert playback.receive().time == played[0]
    opened_at = time.monotonic()

    room = volume_room(server.storage)
    with open(server.storage / "ballast", "wb") as ballast:
        for _ in range(max(0, room.f_bavail * room.f_frsize - room.f_blocks * room.f_frsize // 10) // MEGABYTE + 1):
            ballast.write(bytes(MEGABYTE))
    wait_until(lambda: not path.exists(), "the oldest file deleted")
    # The playback goes at the recorded pace, so it was still in that file.
    assert time.monotonic() - opened_at < (played[-1] - played[0]) / SECOND - 1

    # The client gets the start of that file, then the later recordings in order; a stall ends in the client's time-out.
    later = []
    for _ in range(len(played) + 2 * FPS):
        bubble = playback.receive()
        if bubble.time > played[-1]:
            later.append(bubble.time)
            if len(later) == 2 * FPS:
                break
        else:
            assert not later and bubble.time in played
    assert later == sorted(later) and len(later) == 2 * FPS
    text = "%d-%d" % struct.unpack("<2Q", oldest.guid)
    wait_until(lambda: f"file '{text}' left while it was read : reading goes on in" in server.log(), "the playback past the file")
    playback.close()
    client.close()
    stop_on(server, volume.point)


@pytest.mark.timeout(600)
def test_files_that_the_disk_refused_to_delete_go_once_it_lets_them(server, cameras, tmp_path):
    """A disk of 300 MB and four cameras of 4 Mbit/s. After 40 s of recording the store's files turn immutable and other data
    leaves 15 MB free, half the floor, for 40 s: nothing of the store can be written or deleted. Then the files may change
    again. What the passes marked meanwhile goes, and a minute later each camera keeps what the room allows of that minute, not
    the few seconds of an open file; a clean stop leaves every file on the disk sealed and listed."""
    outage = 40
    camera = make_camera(cameras, tmp_path, "--pattern", "snow", "--bitrate", "4000")
    relay = relay_to(camera, cameras)
    volume = Volume(tmp_path, server.storage, 300)
    server.configure(*[relay] * 4, continuous=True, decode=False)
    streams = start_on(server, volume.wrapper, volume.point)
    assert len(streams) == 4
    for stream in streams:
        server.wait_for_recording(stream, outage * FPS)

    files = lambda: [path for path in (server.storage / "video").rglob("*") if path.is_file()]  # noqa: E731
    subprocess.run(["chattr", "+i", *files()], check=True)
    ballast = server.storage / "ballast"
    fill(ballast)
    os.truncate(ballast, ballast.stat().st_size - 15 * MEGABYTE)
    turned_at = relay.frames
    wait_until(lambda: "could not be deleted : error 1, it is tried again" in server.log(), "a refused delete")
    wait_until(lambda: relay.frames >= turned_at + outage * FPS, "the outage", 2 * outage)
    subprocess.run(["chattr", "-i", *files()], check=True)
    back_at, back_time = relay.frames, FILETIME_OF_1970 + int(time.time() * SECOND)
    wait_until(lambda: relay.frames >= back_at + 60 * FPS, "a minute of video", 120)

    for stream in streams:
        minute = [bubble.time for bubble in server.recorded(stream) if bubble.time >= back_time]
        kept = (minute[-1] - minute[0]) / SECOND if minute else 0
        print(f"{stream} keeps {kept:.1f} s of the minute after the disk took writes again")
        assert kept >= 15  # the room holds some 30 s a camera
    stop_on(server, volume.point)
    for stream in streams:
        reader = [*volume.wrapper, "/usr/bin/python3", "-B", PEERS_DIR / "store_reader.py", volume.point / "video" / stream]
        assert subprocess.run(list(map(str, reader)), stdout=subprocess.DEVNULL).returncode == 0
    assert "deleted at last" in server.log()


def test_a_search_by_time_finds_the_nearest_frame_after_clock_steps(server, camera, tmp_path):
    server.configure(camera, continuous=True, decode=False)
    set_offset = fake_wall_clock(server, tmp_path)
    (stream,) = server.start().guids()
    before = server.wait_for_recording(stream, 2 * FPS)
    start = before[0].time

    def step(seconds, condition, what):
        set_offset(seconds)
        wait_until(lambda: sum(map(condition, server.recorded(stream))) >= FPS, what)

    step(-3600, lambda bubble: bubble.time < start - 1800 * SECOND, "recordings of an hour ago")
    step(86400, lambda bubble: bubble.time > start + 86000 * SECOND, "recordings of tomorrow")

    recorded = sorted(server.recorded(stream), key=lambda bubble: bubble.time)
    client = Client(server.native_port, USER, PASSWORD)
    try:
        for sought in (before[FPS].time, before[FPS].time + SECOND // 50, before[-1].time + 1):
            after = client.series(9, guid(stream), date(sought), ints(QUALITY, 1))[-1]
            earlier = client.series(9, guid(stream), date(sought), ints(QUALITY, -1))[-1]
            assert after.time == min(bubble.time for bubble in recorded if bubble.time > sought)
            assert earlier.time == max(bubble.time for bubble in recorded if bubble.time < sought)
    finally:
        client.close()


def stalled_disk(server, tmp_path):
    """From the next start the server's writes to its cameras' recordings wait while the answered flag file exists, as for a disk
    that the kernel holds; `flag.held` appears once one waits. Skips the test under a sanitizer, which replaces the same functions."""
    if any(name in subprocess.check_output(["ldd", server.program]) for name in (b"libasan", b"libtsan")):
        pytest.skip("the sanitizers replace the same functions")
    library = tmp_path / "stalled_disk.so"
    subprocess.run(["cc", "-shared", "-fPIC", "-O1", "-o", library, PEERS_DIR / "stalled_disk.c", "-ldl"], check=True)
    flag = tmp_path / "stall"
    server.environment.update(LD_PRELOAD=str(library), STALL_DIR=str(server.storage.resolve() / "video"), STALL_FLAG=str(flag))
    return flag


def test_a_stop_while_the_disk_stalls_says_so_and_loses_nothing_that_was_written(server, camera, tmp_path):
    """SIGTERM while a write waits for the disk: the stop says within a second or two that it is forced, waits for the write, and
    ends once the disk lets it go; the next start reads every frame that was recorded before the stall."""
    server.configure(camera, continuous=True)
    flag = stalled_disk(server, tmp_path)
    (stream,) = server.start().guids()
    before = server.wait_for_recording(stream, 2 * FPS)
    flag.write_text("")
    wait_until(lambda: Path(f"{flag}.held").exists(), "a write held by the disk")
    server.process.terminate()
    wait_until(lambda: "which waits for its disk" in server.log(), "the forced stop said")
    assert server.process.poll() is None
    flag.unlink()
    assert server.process.wait(60) == 0
    server.process = None
    server.start()
    kept = {bubble.time for bubble in server.recorded(stream)}
    assert all(bubble.time in kept for bubble in before)
