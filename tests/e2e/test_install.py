"""What `cmake --install` of the build says about the raise of the UDP receive buffers, which only a few prefixes let the kernel's
settings read. Every install goes below a DESTDIR of the test's own."""

import os
import subprocess

import pytest
from harness import BIN_DIR, PATIENCE

BUILD_DIR = BIN_DIR.parent


@pytest.mark.skipif(not (BUILD_DIR / "cmake_install.cmake").exists(), reason="the programs do not come from a build folder")
@pytest.mark.parametrize("prefix, read", [("/usr/local", True), ("/usr", True), ("/usr/local/", True), ("/opt/tovu", False),
                                          ("/usr/local/tovu", False)])
def test_an_install_prefix_whose_sysctl_d_is_not_read_says_so(tmp_path, prefix, read):
    command = ["cmake", "--install", BUILD_DIR, "--prefix", prefix]
    result = subprocess.run(command, env={**os.environ, "DESTDIR": str(tmp_path)}, capture_output=True, text=True,
                            timeout=PATIENCE)
    assert result.returncode == 0, result.stderr
    settings = f"{prefix.rstrip('/')}/lib/sysctl.d/60-tovuserver.conf"
    assert "net.core.rmem_max" in (tmp_path / settings.lstrip("/")).read_text()
    said = " ".join(result.stderr.split())
    if read:
        assert "sysctl" not in said
    else:
        assert f"sysctl reads no sysctl.d under {prefix}: copy {settings} into /etc/sysctl.d, then run sysctl --system" in said
