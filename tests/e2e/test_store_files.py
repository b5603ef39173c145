"""The files that a store keeps beside its recordings, found spoilt at a start: the server starts, says what it found, keeps every
recording and makes the file whole again. The server runs without the right to pass over a file's mode, as a service does."""

import os

import pytest
from harness import wait_until
from test_faults import FPS, browse, camera, make_camera  # noqa: F401

UNPRIVILEGED = ["setpriv", "--bounding-set", "-dac_override,-dac_read_search"]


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

