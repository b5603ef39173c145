"""A driver's list of sizes is checked when it is compiled: a clean list builds, and each fault fails the build with its name."""

import pathlib
import shutil
import subprocess

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
COMPILER = shutil.which("c++")

CASES = [
    ("a clean list", '{"640x480", "4CIF", "QVGA"}', None),
    ("a size outside the table", '{"640x480", "641x480"}', "SizeListNamesALabelOutsideTheResolutionTable"),
    ("a size written twice", '{"640x480", "320x240", "640x480"}', "SizeListNamesALabelTwice"),
    ("more sizes than a list holds", "{" + ", ".join(f'"{n}x{n}"' for n in range(1, 34)) + "}",
     "SizeListIsLongerThanACapabilityList"),
]


@pytest.mark.skipif(COMPILER is None, reason="no C++ compiler")
@pytest.mark.parametrize("labels,fault", [(labels, fault) for _, labels, fault in CASES],
                         ids=[name for name, _, _ in CASES])
def test_a_size_list_builds_only_when_the_table_holds_each_size_once(tmp_path, labels, fault):
    source = tmp_path / "sizes.cpp"
    source.write_text('#include "Periphs/Capabilities/Resolutions.h"\n'
                      f"const TCapabilityList kSizes = SizeList({labels});\n")
    built = subprocess.run([COMPILER, "-std=c++20", "-fsyntax-only", f"-I{ROOT}", f"-I{ROOT / 'commonfiles'}", str(source)],
                           capture_output=True, text=True, check=False)
    if fault is None:
        assert built.returncode == 0, built.stderr
    else:
        assert built.returncode != 0
        assert fault in built.stderr
