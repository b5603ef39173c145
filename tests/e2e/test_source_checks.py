"""scripts/check-areas on a small tree of three areas: clean it passes, and each kind of fault planted in it fails the check."""

import pathlib
import subprocess

import pytest

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-areas"

CLEAN = {
    "platform/CMakeLists.txt": "tovu_library(platform NATIVE_TEXT)\n",
    "platform/Clock.h": "#pragma once\n",
    "commonfiles/System/CMakeLists.txt": "tovu_library(system USES platform)\n",
    "commonfiles/System/QVObject.h": '#pragma once\n#include "platform/Clock.h"\n',
    "commonfiles/Bubble/CMakeLists.txt": "tovu_library(bubble USES system)\n",
    "commonfiles/Bubble/QVBubble.h": "#pragma once\n#include <System/QVObject.h>\n",
}

FAULTS = [
    ("angle include of an area not used",
     {"commonfiles/System/QVObject.cpp": "#include <Bubble/QVBubble.h>\n"},
     "includes Bubble/QVBubble.h of bubble, which system does not use"),
    ("quoted include of an area not used",
     {"platform/Clock.cpp": '#include "System/QVObject.h"\n'},
     "includes System/QVObject.h of system, which platform does not use"),
    ("uses an area of a higher layer",
     {"commonfiles/System/CMakeLists.txt": "tovu_library(system USES platform PRIVATE_USES bubble)\n"},
     "system (the foundation) uses bubble, which stands above it (bubbles)"),
    ("a loop of uses",
     {"platform/CMakeLists.txt": "tovu_library(platform USES system NATIVE_TEXT)\n"},
     "areas use each other in a loop"),
    ("an area with no layer",
     {"commonfiles/Extra/CMakeLists.txt": "tovu_library(extra USES bubble)\n"},
     "area extra has no layer"),
    ("the server uses the watchdog's library",
     {"monitor/commonfiles/CMakeLists.txt": "tovu_library(monitor_common USES platform NATIVE_TEXT)\n",
      "commonfiles/Bubble/CMakeLists.txt": "tovu_library(bubble USES system monitor_common)\n"},
     "bubble uses monitor_common; the server and the watchdog share only the operating system's layer"),
]


def make_tree(root, files):
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    subprocess.run(["git", "init", "-q", str(root)], check=True)
    subprocess.run(["git", "-C", str(root), "add", "."], check=True)


def run_check(root):
    return subprocess.run([str(CHECK), str(root)], capture_output=True, text=True)


def test_a_clean_tree_passes(tmp_path):
    make_tree(tmp_path, CLEAN)
    result = run_check(tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


@pytest.mark.parametrize("planted,expected", [(f, e) for _, f, e in FAULTS], ids=[name for name, _, _ in FAULTS])
def test_a_planted_fault_fails(tmp_path, planted, expected):
    make_tree(tmp_path, {**CLEAN, **planted})
    result = run_check(tmp_path)
    assert result.returncode == 1
    assert expected in result.stdout, result.stdout
