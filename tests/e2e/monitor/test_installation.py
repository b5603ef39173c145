"""-i and -u, with a systemctl that records its calls and lets the real one work on a folder of the test."""

import shutil
import subprocess

import pytest

UNIT = "tovumonitor.service"


@pytest.fixture
def installer(idle_monitor):
    monitor = idle_monitor
    units = monitor.folder / "root/etc/systemd/system"
    units.mkdir(parents=True)
    tools = monitor.make_folder("tools", 0o755)
    (tools / "systemctl").write_text(f"""#!/bin/sh
echo "$*" >> {tools}/calls
[ "$1" = "$FAILING" ] && {{ echo "Access denied"; echo "and more"; exit 1; }}
case $1 in enable | disable) exec {shutil.which("systemctl")} --root={monitor.folder}/root "$@" ;; esac
""")
    (tools / "systemctl").chmod(0o755)
    program = shutil.copy(monitor.program, monitor.make_folder("100% my programs", 0o755))

    def run(option, failing=""):
        (tools / "calls").write_text("")
        variables = {**monitor.environment, "PATH": str(tools), "TOVU_UNIT_DIR": str(units), "FAILING": failing}
        result = subprocess.run([program, option], env=variables, capture_output=True, text=True)
        return result.returncode, result.stderr, (tools / "calls").read_text().splitlines()

    return run, units


def test_install_then_remove(installer):
    run, units = installer
    assert run("-I") == (0, "", ["daemon-reload", f"enable {UNIT}", f"start {UNIT}"])
    assert (units / "multi-user.target.wants" / UNIT).is_symlink()
    assert "KillMode=process" in (units / UNIT).read_text().splitlines()
    verdict = subprocess.run(["systemd-analyze", "verify", units / UNIT], capture_output=True, text=True)
    assert verdict.returncode == 0 and UNIT not in verdict.stderr

    assert run("-uninstall") == (0, "", [f"stop {UNIT}", f"disable {UNIT}", "daemon-reload"])
    assert not list(units.rglob(UNIT))
    assert run("-u") == (1, f"tovumonitor: not installed: there is no {units / UNIT}\n", [])


@pytest.mark.parametrize("failing", ["daemon-reload", "enable", "start"])
def test_failed_installation_is_one_line_and_leaves_nothing_installed(installer, failing):
    run, units = installer
    code, error, calls = run("-i", failing=failing)
    assert (code, error) == (1, f"tovumonitor: systemctl {failing} failed: Access denied and more\n")
    assert calls[-3:] == [f"stop {UNIT}", f"disable {UNIT}", "daemon-reload"]
    assert not list(units.rglob(UNIT))


def test_failed_removal_is_one_line_and_an_exit_code(installer):
    run, units = installer
    assert run("-i")[0] == 0
    assert run("-u", failing="stop")[:2] == (1, "tovumonitor: systemctl stop failed: Access denied and more\n")
    assert (units / UNIT).exists()
    old = (units / UNIT).read_text() + "# kept by hand\n"
    (units / UNIT).write_text(old)
    for failing in ("daemon-reload", "start"):
        code, error, calls = run("-i", failing=failing)
        assert (code, calls[-1]) == (1, "daemon-reload")
        assert (units / UNIT).read_text() == old, "what was installed before stays as it was"
        assert (units / "multi-user.target.wants" / UNIT).is_symlink()


@pytest.mark.parametrize("path", ["100% my programs/tovumonitor", "100% my programs", "."])
def test_program_that_others_can_replace_is_refused(idle_monitor, installer, path):
    run, units = installer
    (idle_monitor.folder / path).chmod(0o777)
    code, error, calls = run("-i")
    assert (code, calls, error.count("\n")) == (1, [], 1) and not (units / UNIT).exists()


@pytest.mark.parametrize(
    "arguments, code, printed",
    [
        (["--help"], 0, "stdout"),
        (["-h"], 0, "stdout"),
        (["--version"], 0, "stdout"),
        (["-info"], 255, "stderr"),
        (["-usage"], 255, "stderr"),
        (["--bogus"], 255, "stderr"),
        (["x", "-i"], 255, "stderr"),
        (["-i", "--bogus"], 255, "stderr"),
        (["-u", "now"], 255, "stderr"),
    ],
)
def test_other_options_start_nothing(installer, idle_monitor, arguments, code, printed):
    """Neither the service nor an installation: no folder, no file, no listener, no call to systemctl."""
    run, units = installer
    monitor = idle_monitor
    (monitor.folder / "tools" / "calls").write_text("")
    before = sorted(monitor.folder.rglob("*"))
    variables = {**monitor.environment, "PATH": str(monitor.folder / "tools"), "TOVU_UNIT_DIR": str(units)}
    result = subprocess.run([monitor.program, *arguments], env=variables, capture_output=True, text=True)
    assert result.returncode == code
    output = {"stdout": result.stdout, "stderr": result.stderr}
    assert "tovumonitor" in output[printed] and not output["stdout" if printed == "stderr" else "stderr"]
    assert ("5.5.3.0" in result.stdout) == (arguments == ["--version"])
    assert sorted(monitor.folder.rglob("*")) == before
    assert (monitor.folder / "tools" / "calls").read_text() == ""
