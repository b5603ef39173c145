"""scripts/check-areas and scripts/check-docs on a small tree of three areas: clean it passes, and each kind of fault planted in it
fails the check."""

import pathlib
import subprocess

import pytest

SCRIPTS = pathlib.Path(__file__).resolve().parents[2] / "scripts"
CHECK = SCRIPTS / "check-areas"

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


# The map of the small tree: its areas in the order of their uses, and a hop table that names a file, a qualified name, a
# member of a base class and a name in brackets.
ARCHITECTURE = """# Architecture

## A frame's path, hop by hop

| # | File | Function | Thread | Buffer |
|---|---|---|---|---|
| 1 | `Bubble/QVBubble.cpp`, `QVBubble.h` | `CQVBubble::Push` → `CQVBubble::Clear` (`kLimit`) | any | `m_data` |

### Where a camera's pipeline is wired

## Areas

| Folder | Library | What it holds |
|---|---|---|
| `platform/` | `platform` | The system. |
| `commonfiles/System` | `system` | Objects. |
| `commonfiles/Bubble` | `bubble` | Bubbles. |

## Why the monitor has a library of its own
"""

DOCUMENTED = {
    **CLEAN,
    "docs/architecture.md": ARCHITECTURE,
    "commonfiles/System/QVObject.h": "#pragma once\nclass CQVObject\n{\npublic:\n    void Clear();\n};\n",
    "commonfiles/Bubble/QVBubble.h": ("#pragma once\n#include <System/QVObject.h>\nclass CQVBubble : public CQVObject\n{\n"
                                      "    void Push();\n    int m_data = kLimit;\n};\n"),
    "commonfiles/Bubble/QVBubble.cpp": '#include "Bubble/QVBubble.h"\nconstexpr int kLimit = 1;\nvoid CQVBubble::Push() {}\n',
}

DOC_FAULTS = [
    ("an area that the table lacks",
     {"docs/architecture.md": ARCHITECTURE.replace("| `commonfiles/Bubble` | `bubble` | Bubbles. |\n", "")},
     "the areas table has no row for bubble"),
    ("an area that uses one of a later row",
     {"docs/architecture.md": ARCHITECTURE.replace("| `platform/` | `platform` | The system. |\n", "")
      .replace("| `commonfiles/Bubble` |", "| `platform/` | `platform` | The system. |\n| `commonfiles/Bubble` |")},
     "system uses platform, which the areas table lists after it"),
    ("a library that no CMakeLists.txt declares",
     {"docs/architecture.md": ARCHITECTURE.replace("`bubble` | Bubbles.", "`bubble`, `bubbles` | Bubbles.")},
     "the areas table names bubbles, which no CMakeLists.txt declares"),
    ("a folder that is not there",
     {"docs/architecture.md": ARCHITECTURE.replace("`commonfiles/Bubble` |", "`commonfiles/Bubbles` |")},
     "the areas table names the folder commonfiles/Bubbles"),
    ("a hop's file that is not there",
     {"docs/architecture.md": ARCHITECTURE.replace("`QVBubble.h`", "`QVBubbles.h`")},
     "hop 1 names QVBubbles.h, which is not there"),
    ("a hop's function that the sources lack",
     {"docs/architecture.md": ARCHITECTURE.replace("CQVBubble::Clear", "CQVBubble::Empty")},
     "hop 1 names CQVBubble::Empty, which the sources do not"),
    ("a hop's name in brackets that the sources lack",
     {"docs/architecture.md": ARCHITECTURE.replace("`kLimit`", "`kLimits`")},
     "hop 1 names kLimits, which the sources do not"),
]


def run_docs_check(root):
    return subprocess.run([str(SCRIPTS / "check-docs"), str(root)], capture_output=True, text=True)


def test_a_map_that_holds_passes(tmp_path):
    make_tree(tmp_path, DOCUMENTED)
    result = run_docs_check(tmp_path)
    assert result.returncode == 0, result.stdout + result.stderr


@pytest.mark.parametrize("planted,expected", [(f, e) for _, f, e in DOC_FAULTS], ids=[name for name, _, _ in DOC_FAULTS])
def test_a_map_that_parts_from_the_sources_fails(tmp_path, planted, expected):
    make_tree(tmp_path, {**DOCUMENTED, **planted})
    result = run_docs_check(tmp_path)
    assert result.returncode == 1
    assert expected in result.stdout, result.stdout
