"""The journal's files, against a planted symbolic link and a full disk."""

import errno
import os
import re
from pathlib import Path

from harness import wait_until



def rows(text):
    return re.findall(r"<tr><td>[^<]*</td><td>\d+</td><td>([^<]*)</td></tr>\r\n", text)


def test_a_link_in_place_of_a_day_file_is_not_followed(monitor):
    day = next(monitor.data_dir.glob("*.html"))
    monitor.stop()
    victim = monitor.make_folder("elsewhere") / "victim"
    victim.write_text("mine\n")
    for target in (victim, victim.with_name("new")):
        day.unlink()
        day.symlink_to(target)
        monitor.start()
        monitor.stop()
        assert victim.read_text() == "mine\n" and not victim.with_name("new").exists()


def test_a_full_disk_costs_whole_lines_and_they_are_counted(idle_monitor):
    """The data folder is a small file system of the monitor's own, which the test fills through /proc/<pid>/root."""
    monitor = idle_monitor
    data = monitor.folder / "data"
    data.mkdir()
    mount = 'mount -t tmpfs -o size=2m tmpfs "$0" && exec "$@"'
    monitor.start(wrapper=["unshare", "-m", "--propagation", "private", "sh", "-c", mount, data])
    seen = lambda path: f"/proc/{monitor.process.pid}/root{path}"
    data_dir = next(Path(seen(data / "tovumonitor")).iterdir())
    day = next(data_dir.glob("*.html"))

    filler = os.open(data_dir / "filler", os.O_WRONLY | os.O_CREAT)
    for size in (1 << 16, 1 << 10, 1):
        try:
            while True:
                os.write(filler, bytes(size))
        except OSError as error:
            assert error.errno == errno.ENOSPC
    os.close(filler)
    before = day.read_bytes().decode()
    sent = 200
    monitor.run_client(f'for number in range({sent}): send_command("install", f"/opt/a{{number}}/a", pid=0)', user=0)
    text = day.read_bytes().decode()
    assert text.startswith(before) and text.endswith("</td></tr>\r\n")
    written = [row for row in rows(text[len(before):]) if row.startswith("install application")]
    assert len(written) < sent, "the disk was not full"

    (data_dir / "filler").unlink()
    monitor.run_client('send_command("install", "/opt/last/a", pid=0)', user=0)
    after = rows(day.read_bytes().decode()[len(text):])
    lost = int(re.fullmatch(r"-&gt; (\d+) lines of the journal lost for want of room", after[0])[1])
    assert lost == sent - len(written) and after[1] == "install application '/opt/last/'"
    assert all(line.endswith("</td></tr>") for line in day.read_bytes().decode().split("\r\n")[8:-1])

    traces = lambda: [trace.read_bytes().decode(errors="replace") for trace in (data_dir / "debug").glob("*.htm")]
    count = r"<code>\d+ rows of the trace lost for want of room</code>"
    wait_until(lambda: any(re.search(count, trace) for trace in traces()), "the trace's count")
    assert all(row.endswith("</tr>") for trace in traces() for row in trace.split("\r\n")[:-1])
    monitor.stop()
