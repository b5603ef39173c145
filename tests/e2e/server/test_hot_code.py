"""The release server's code that a camera's thread asks the processor for as it wakes (System/Thread/HotCode.h): the functions
that the order of its code lists between the two markers lie between them in the program, and no further apart than the
thread asks for at most, so that a list made without the markers, or a link that drops the order, does not pass unseen."""

import re
import subprocess

import pytest
from harness import BIN_DIR, SOURCE_DIR

MARKERS = ("tovu_hot_code_begin", "tovu_hot_code_end")
MOST_BYTES = 256 * 1024  # HotCode.cpp's kMostBytes


def ordered_build():
    cache = BIN_DIR.parent / "CMakeCache.txt"
    return cache.exists() and re.search(r"^CMAKE_BUILD_TYPE:\w+=Release$", cache.read_text(), re.M)


@pytest.mark.skipif(not ordered_build(), reason="only a release build lays its code in that order")
def test_the_functions_that_every_frame_runs_lie_between_the_markers():
    listed = [line.strip() for line in (SOURCE_DIR / "cmake" / "tovuserver.order").read_text().splitlines()
              if line.strip() and not line.startswith("#")]
    begin, end = (listed.index(marker) for marker in MARKERS)
    assert begin == 0 and end > 100
    symbols = subprocess.run(["nm", "--defined-only", BIN_DIR / "tovuserver"], check=True, capture_output=True, text=True).stdout
    addresses = {fields[2]: int(fields[0], 16) for fields in map(str.split, symbols.splitlines()) if len(fields) == 3}
    assert all(marker in addresses for marker in MARKERS), "the server was built without the markers"
    low, high = addresses[MARKERS[0]], addresses[MARKERS[1]]
    assert 0 < high - low <= MOST_BYTES
    inside = [name for name in listed[begin + 1 : end] if name in addresses]
    assert len(inside) > 100
    assert all(low < addresses[name] < high for name in inside)
