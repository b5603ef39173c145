"""What `./run demo` starts once it has built the programs."""

import base64
import os
import re
import socket
import urllib.request
from contextlib import suppress
from pathlib import Path

import pytest
from harness import PATIENCE, SOURCE_DIR, free_port, popen, wait_until
from server_fixture import find_passwords


def keep_logs(folder, target):
    """Hard links to the demo's files but its recordings: they outlive its clean-up, and show what its server writes until its end."""
    for file in folder.rglob("*"):
        relative = file.relative_to(folder)
        if file.is_file() and (relative.parts[0] != "storage" or relative.parts[1:2] == ("log",)):
            (target / relative).parent.mkdir(parents=True, exist_ok=True)
            os.link(file, target / relative)
    return list(target.rglob("*"))


def take_the_first_http_port(program_dir):
    """Makes the first site that the demo makes name a port that another program holds by the time the server starts."""
    holder = socket.create_server(("", free_port()))
    real = (program_dir / "make-site").rename(program_dir / "real-make-site")
    marker = program_dir / "first-site-made"
    (program_dir / "make-site").write_text(
        f'#!/bin/sh\n[ -e "{marker}" ] || {{ : > "{marker}"; set -- "$@" --http-port {holder.getsockname()[1]}; }}\n'
        f'exec "{real}" "$@"\n')
    (program_dir / "make-site").chmod(0o755)
    return holder, marker


@pytest.mark.parametrize("port", ["free", "taken"])
def test_the_demo_prints_addresses_that_work_and_leaves_nothing_behind(server, tmp_path, port):
    if port == "taken":
        holder, marker = take_the_first_http_port(server.program_dir)
    # The programs of the fixture's folder read its Setup.ini, which asks for the most detailed log.
    output, temporary = tmp_path / "output", tmp_path / "temporary"
    temporary.mkdir()
    with output.open("w") as file:
        environment = {**server.environment, "TMPDIR": str(temporary)}
        demo = popen([SOURCE_DIR / "scripts" / "demo", server.program_dir], env=environment, stdout=file)
    try:
        wait_until(lambda: "Ctrl+C" in output.read_text() or demo.poll() is not None, "the addresses")
        user, password, storage = re.search(r"User (\w+), password (\w+)\. Recording to (.*)\.", output.read_text()).groups()
        login = {"Authorization": "Basic " + base64.b64encode(f"{user}:{password}".encode()).decode()}
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))

        def fetch(url):
            with suppress(OSError):
                return opener.open(urllib.request.Request(url, headers=login)).read()

        first, second = (wait_until(lambda: fetch(url), url) for url in re.findall(r"http:\S+image\.cgi\S+", output.read_text()))
        assert first[:2] == second[:2] == b"\xff\xd8" and first != second
        kept = keep_logs(Path(storage).parent, tmp_path / "kept")
    finally:
        demo.terminate()
        assert demo.wait(PATIENCE) == 0
    assert not Path(storage).parent.exists()
    assert any(file.name.startswith("debug") for file in kept)
    assert find_passwords({(user, password)}, kept) == []
    if port == "taken":
        assert marker.exists()
        holder.close()
