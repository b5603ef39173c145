"""What `./run demo` starts once it has built the programs."""

import base64
import re
import subprocess
import urllib.request
from contextlib import suppress
from pathlib import Path

from harness import BIN_DIR, PATIENCE, SOURCE_DIR, wait_until


def test_the_demo_prints_addresses_that_work_and_leaves_nothing_behind(server, tmp_path):
    output = tmp_path / "output"
    with output.open("w") as file:
        demo = subprocess.Popen([SOURCE_DIR / "scripts" / "demo", BIN_DIR], env=server.environment, stdout=file)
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
    finally:
        demo.terminate()
        assert demo.wait(PATIENCE) == 0
    assert not Path(storage).parent.exists()
