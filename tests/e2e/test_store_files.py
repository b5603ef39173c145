"""The files that a store keeps beside its recordings, found spoilt at a start: the server starts, says what it found, keeps every
recording and makes the file whole again. The server runs without the right to pass over a file's mode, as a service does."""

import os
import time

import pytest
from harness import wait_until
from test_faults import FPS, browse, camera, fake_wall_clock, make_camera  # noqa: F401

# Root passes over modes; any other user is held by them already.
UNPRIVILEGED = ["setpriv", "--bounding-set", "-dac_override,-dac_read_search"] if os.geteuid() == 0 else []


def record_two_runs(server, camera):
    """Two files of a stream, one a run."""
    server.configure(camera, continuous=True)
    (stream,) = server.start(wrapper=UNPRIVILEGED).guids()
    server.wait_for_recording(stream, 2 * FPS)
    server.stop()
    server.start(wrapper=UNPRIVILEGED)
    server.wait_for_recording(stream, 3 * FPS)
    server.stop()
    return stream


def spoil(path, how):
    if how == "a directory":
        path.unlink()
        (path / "inside").mkdir(parents=True)
    elif how == "unreadable":
        path.chmod(0)
    elif how == "garbage of its length":
        path.write_bytes(os.urandom(path.stat().st_size))


@pytest.mark.parametrize("how", ["a directory", "unreadable", "garbage of its length"])
def test_a_spoilt_catalogue_costs_no_recording_and_is_written_whole_again(server, camera, how):
    """The start reads every file again and says so once; the catalogue that it writes is a file that the next start reads."""
    stream = record_two_runs(server, camera)
    before = server.recorded(stream)
    catalogue = server.storage / "video" / stream / "index" / ".db"
    spoil(catalogue, how)

    server.start(wrapper=UNPRIVILEGED)
    assert browse(server, stream, before[0].time, len(before)) == [bubble.payload for bubble in before]
    server.stop()
    log = server.log()
    assert catalogue.is_file() and os.access(catalogue, os.R_OK)
    kept = {bubble.time for bubble in server.recorded(stream)}
    assert all(bubble.time in kept for bubble in before)
    assert log.count(f"catalogue '{catalogue}' is damaged : every file of its store is read again") == 1
    assert log.count(f"'{catalogue}' is in the way of the catalogue : kept as '") == (how == "a directory")
    assert len(list(catalogue.parent.glob(".db.rejected-*"))) == (how == "a directory")
    assert "could not write its catalogue" not in log

    server.start(wrapper=UNPRIVILEGED)
    server.wait_for_recording(stream, len(before) + FPS)
    server.stop()
    assert server.log()[len(log) :].count("every file of its store is read again") == 0


def test_drafts_that_the_server_may_not_open_are_made_anew_and_the_recordings_keep_their_age(server, camera, tmp_path):
    """The drafts of the mark of the clocks and of the note of the shifts lie in the way, files of mode 000, when a start takes a
    step of the clock of a year: both are written all the same, so that the recordings of the run a year behind keep their age
    once the catalogue is lost, and the default retention of 30 days takes none of them."""
    year = 365 * 86400
    server.configure(camera, continuous=True)
    set_offset = fake_wall_clock(server, tmp_path)
    set_offset(-year)
    (stream,) = server.start(wrapper=UNPRIVILEGED).guids()
    before = server.wait_for_recording(stream, 2 * FPS)
    server.stop()
    index = server.storage / "video" / stream / "index"
    for draft in (server.storage / ".clock.tmp", index / ".shift.tmp"):
        draft.write_bytes(b"")
        draft.chmod(0)
    set_offset(0)
    started = time.time()
    server.start(wrapper=UNPRIVILEGED)
    wait_until(lambda: "the clock went forward 365 days while the server was stopped" in server.log(), "the step said")
    wait_until((index / ".shift").is_file, "the clock's shifts noted beside the catalogue")
    server.stop()
    mark = dict(line.split("=") for line in (server.storage / ".clock").read_text().splitlines())
    assert int(mark["wall"]) >= started * 1000
    (index / ".db").unlink()

    passes = lambda: server.log().count("free disk space regulation check")  # noqa: E731
    seen = passes()
    server.start(wrapper=UNPRIVILEGED)
    wait_until(lambda: passes() > seen, "a regulation pass")
    wait_until(lambda: len(server.recorded(stream)) >= len(before) + FPS, "frames of the later run")
    kept = {bubble.time for bubble in server.recorded(stream)}
    assert all(bubble.time in kept for bubble in before)
    server.stop()
    log = server.log()
    assert "cannot be written" not in log and "could not write the clock's shifts" not in log
    assert "recordings from" not in log


def test_a_lock_that_the_server_may_not_open_is_said_with_what_it_costs_and_taken_once_it_can_be(server, camera):
    """A lock left behind, of mode 000: the server starts and records, says that a second server is not kept out, and takes the
    lock once its mode lets it."""
    server.configure(camera, continuous=True)
    (stream,) = server.start(wrapper=UNPRIVILEGED).guids()
    server.wait_for_recording(stream, FPS)
    server.stop()
    lock = server.storage / ".lock"
    lock.write_bytes(b"")
    lock.chmod(0)
    recorded = len(server.recorded(stream))

    server.start(wrapper=UNPRIVILEGED)
    server.wait_for_recording(stream, recorded + FPS)
    refused = f"lock '{lock}' cannot be made : 13, a second server is not kept out of '"
    wait_until(lambda: refused in server.log(), "the refused lock said")
    lock.chmod(0o644)
    wait_until(lambda: f"lock '{lock}' is made at last" in server.log(), "the lock made")
    server.stop()
    assert not lock.exists()
    assert server.log().count(refused) == 1


def test_an_index_cut_within_a_record_costs_no_recording(server, camera):
    """The index of the first run's file loses its second half and ends within a record, as a copy cut short leaves it: its
    data file, sealed and whole, still holds every frame. The start indexes them again from the data, and a client steps
    through both runs with none missing."""
    stream = record_two_runs(server, camera)
    before = server.recorded(stream)
    first = min(server.storage.glob(f"video/{stream}/data/DAT_*"), key=lambda path: path.stat().st_mtime_ns)
    index = first.parent.parent / "index" / first.name.replace("DAT_", "IDX_")
    os.truncate(index, index.stat().st_size // 2 + 7)

    server.start(wrapper=UNPRIVILEGED)
    assert browse(server, stream, before[0].time, len(before)) == [bubble.payload for bubble in before]
    server.stop()
    log = server.log()
    assert log.count(f"recovered file {first.name} ") == 1
    assert [bubble.time for bubble in server.recorded(stream)][: len(before)] == [bubble.time for bubble in before]

    server.start(wrapper=UNPRIVILEGED)
    server.wait_for_recording(stream, len(before) + FPS)
    server.stop()
    assert "recovered file" not in server.log()[len(log) :]
