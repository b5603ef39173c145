"""The installation wizard of a first start, driven with mouse and keyboard on a real X server.

Everything runs in a network of the test's own: the server, the X server and xdotool in one, joined by a veth pair to a second
one, which holds the simulated ONVIF camera at a factory address in another subnet and a neighbour that answers echoes.
"""

import os
import shutil
import signal
import stat
import subprocess
import sys
import time
from pathlib import Path

import pytest
from harness import PATIENCE, PEERS_DIR, popen, wait_until

sys.path.insert(0, str(PEERS_DIR))
from config_tree import Leaf, decode, unscramble  # noqa: E402

SERVER_ADDRESS = "192.168.50.5"
TAKEN = "192.168.50.2"  # the neighbour, which the scan must pass over
PLANNED = "192.168.50.3"
FACTORY = "192.168.0.90"
TEMPORARY = "192.168.0.254"
USER, PASSWORD = "paul", "wizard-pass-7"
DEVICE_PASSWORD = "Cam-pass-1"
SYSTEM_PATH = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
NSENTER = shutil.which("nsenter", path=SYSTEM_PATH)

# Where the wizard's controls are, in its fixed size, in French.
NEXT, CANCEL = (463, 459), (550, 459)
MODIFY_NETWORK, NETWORK_ADDRESS = (37, 154), (378, 181)
FACTORY_MODE, START_ADDRESS = (27, 97), (400, 124)
BROWSE_FOLDER, RETENTION = (567, 97), (212, 180)
CONFIGURED_MODE, CURRENT_USER, CURRENT_PASSWORD = (27, 233), (400, 260), (400, 288)
WIZARD_BUTTON = (789, 22)  # in the main window
CONFIGURATION_BUTTON = (180, 22)


class OwnNetwork:
    """A user and network namespace with the veth end w0 at 192.168.50.1/24; the far end c0 waits for the camera's namespace.
    Bare, it has only its loopback, down: a machine with no adapter."""

    def __init__(self, bare=False):
        setup = ("ip link set lo up; ip link add w0 type veth peer name c0; ip addr add 192.168.50.1/24 dev w0; ip link set w0 up; "
                 "for f in /proc/sys/net/ipv4/conf/*/rp_filter; do echo 0 > $f; done; ") * (not bare) + "echo ready; exec cat"
        self.holder = popen(["unshare", "-rn", "sh", "-ec", setup], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                       env={**os.environ, "PATH": SYSTEM_PATH})
        assert self.holder.stdout.readline() == "ready\n"

    def command(self, *arguments, pid=None):
        return [NSENTER, "-t", str(pid or self.holder.pid), "-U", "-n", "--preserve-credentials", *map(str, arguments)]

    def run(self, *arguments, env=None):
        return subprocess.run(self.command(*arguments), capture_output=True, text=True, timeout=PATIENCE, env=env, check=False)

    def addresses(self):
        return self.run("ip", "-4", "-o", "addr", "show", "dev", "w0").stdout

    def close(self):
        self.holder.stdin.close()
        self.holder.wait(PATIENCE)


class Camera:
    """The ONVIF services on every address of the far namespace, and a WS-Discovery responder at the camera's address: by default
    a factory address in another subnet, beside a neighbour that answers echoes, and no login."""

    def __init__(self, network, folder, address=FACTORY, login=("", ""), uri=None):
        self.log = folder / "camera.log"
        self.discovery_log = folder / "discovery.log"
        python = ["/usr/bin/python3", "-B", "-u", PEERS_DIR / "onvif_camera.py"]
        if address == FACTORY:
            addresses = (f"ip addr add {FACTORY}/24 dev c0; ip addr add {TAKEN}/24 dev c0; ip link set c0 up; "
                         f"ip route replace 192.168.50.0/24 dev c0 src {FACTORY}")
        else:
            addresses = f"ip addr add {address}/24 dev c0; ip link set c0 up"
        setup = f"until ip link show c0 >/dev/null 2>&1; do sleep 0.02; done; ip link set lo up; {addresses}; exec \"$@\""
        options = ["--address", "0.0.0.0", "--user", login[0]] + ["--password", login[1]] * bool(login[1]) + ["--uri", uri] * bool(uri)
        with self.log.open("w") as log:
            self.services = popen(network.command("unshare", "-n", "sh", "-ec", setup, "sh", *python, *options),
                                             stdout=log, stdin=subprocess.PIPE, env={**os.environ, "PATH": SYSTEM_PATH})
        # Once its own network exists, the camera's namespace gets the far end.
        before = {os.readlink(f"/proc/{pid}/ns/net") for pid in (os.getpid(), network.holder.pid)}
        wait_until(lambda: os.readlink(f"/proc/{self.services.pid}/ns/net") not in before, "the camera's network")
        assert network.run("ip", "link", "set", "c0", "netns", self.services.pid).returncode == 0
        port = wait_until(lambda: next((line.split()[1] for line in self.log.read_text().splitlines() if line.startswith("port ")), None),
                          "the camera")
        scopes = "onvif://www.onvif.org/name/Door onvif://www.onvif.org/hardware/M1"
        announce = f"http://{address}:{port}/onvif/device_service"
        with self.discovery_log.open("w") as log:
            self.responder = popen(network.command(*python, "--discovery", address, scopes, "--announce", announce,
                                                              pid=self.services.pid), stdout=log)
        wait_until(lambda: "port" in self.discovery_log.read_text(), "the discovery responder")

    def requests(self):
        return self.log.read_text()

    def stop(self):
        for process in (self.responder, self.services):
            process.kill()
            process.wait()


class Screen:
    """Xvfb in the test's network, whose abstract sockets belong to it, and xdotool there."""

    def __init__(self, network):
        self.network = network
        self.xvfb = popen(network.command("Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-screen", "0",
                                                     "1280x1024x24"), stdout=subprocess.PIPE, text=True)
        self.display = ":" + self.xvfb.stdout.readline().strip()

    def xdotool(self, *arguments):
        result = self.network.run("xdotool", *arguments, env={**os.environ, "DISPLAY": self.display})
        return result.stdout.strip()

    def find(self, title):
        return wait_until(lambda: self.xdotool("search", "--onlyvisible", "--name", title), title).split()[-1]

    def windows(self, pid):
        return set(self.xdotool("search", "--onlyvisible", "--pid", pid, "--name", ".").split())

    def name(self, window):
        return self.xdotool("getwindowname", window)

    def take_keys(self, window):
        """Waits until a dialog that has just come up has the keyboard. Before, its keys go to the window below it, which the
        dialog blocks, and are lost."""
        wait_until(lambda: self.xdotool("getwindowfocus", "-f") == window, f"the keyboard for {self.name(window)!r}")

    def wait_for(self, condition, what, pid, expected):
        """Like wait_until, but fails at once, with its name, when a window of the process comes up that is not expected, for
        instance a message in place of the next page."""
        def met():
            if unexpected := self.windows(pid) - expected:
                window = unexpected.pop()
                self.shot(window, "unexpected")
                pytest.fail(f"{self.name(window)!r} came up while waiting for {what}")
            return condition()
        return wait_until(met, what)

    def click(self, window, place):
        self.xdotool("mousemove", "--window", window, *place, "click", "1")

    def type_into(self, window, place, text):
        self.click(window, place)
        self.key(window, "ctrl+a")
        self.type(window, text)

    # Without a window manager, the keyboard goes to the window under the pointer.
    def key(self, window, *keys):
        self.xdotool("mousemove", "--window", window, 5, 5, "key", *keys)

    def type(self, window, text):
        self.xdotool("mousemove", "--window", window, 5, 5, "type", "--delay", "20", text)

    def shot(self, window, name):
        """A picture of the window, when $TOVU_SCREENSHOTS names a folder."""
        if folder := os.environ.get("TOVU_SCREENSHOTS"):
            place = dict(line.split("=") for line in self.xdotool("getwindowgeometry", "--shell", window).splitlines())
            self.network.run("ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "x11grab", "-video_size", f"{place['WIDTH']}x{place['HEIGHT']}",
                             "-i", f"{self.display}+{place['X']},{place['Y']}", "-frames:v", "1", Path(folder) / f"{name}.png")

    def stop(self):
        self.xvfb.terminate()
        self.xvfb.wait(PATIENCE)


@pytest.fixture
def scene(server, tmp_path, request):
    """The camera's options come with an indirect parameter."""
    if subprocess.run(["unshare", "-rn", "true"]).returncode != 0:
        pytest.skip("network namespaces are not allowed here")
    network = OwnNetwork()
    options = dict(getattr(request, "param", {}))
    stream = None
    if "{rtsp}" in options.get("uri", ""):  # a moving picture, on the loopback of the server's network
        log = tmp_path / "rtsp.log"
        with log.open("w") as output:
            stream = popen(network.command("/usr/bin/python3", "-B", "-u", PEERS_DIR / "rtsp_camera.py"), stdout=output)
        port = wait_until(lambda: next((line.split()[1] for line in log.read_text().splitlines() if line.startswith("port ")), None),
                          "the RTSP camera")
        options["uri"] = options["uri"].format(rtsp=port)
    camera = Camera(network, tmp_path, **options) if options.pop("onvif", True) else None
    if not camera:  # the far end up, with nothing behind it, so that the adapter is connected
        assert network.run("ip", "link", "set", "c0", "up").returncode == 0
    screen = Screen(network)
    server.write_setup(language="FR", more="[Wizard]\nInterfaces=w0\n")
    server.environment["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={server.folder / 'no-session-bus'}"
    server.environment["DISPLAY"] = screen.display
    server.environment["PATH"] = SYSTEM_PATH
    server.logins = {(USER, PASSWORD), ("", DEVICE_PASSWORD)}
    yield network, camera, screen
    if server.process:
        server.stop()
    screen.stop()
    if camera:
        camera.stop()
    if stream:
        stream.kill()
        stream.wait()
    network.close()


def questions(screen, windows):
    """Those windows less the progress of the wizard's end, which may come and go before its question."""
    return {window for window in windows if screen.xdotool("getwindowname", window) != "Enregistrement de la configuration"}


def flatten(branch, path=""):
    """(path, value) for every leaf of a configuration tree."""
    leaves = []
    for name, value in branch:
        leaves += [(path + name, value.value())] if isinstance(value, Leaf) else flatten(value, f"{path}{name}/")
    return leaves


def choose_storage(screen, wizard, folder):
    """The folder through the picker, and 30 days. Every key goes to a window that takes it: the name waits until the picker
    has the keyboard, and it ends with a slash, so that the picker's completion, which would list what the empty folder holds,
    offers nothing and leaves the one Return to the picker. A second Return, sent while the picker closes, would press the
    wizard's default button."""
    screen.click(wizard, BROWSE_FOLDER)
    picker = screen.find("^Choisissez un r")
    screen.take_keys(picker)
    screen.key(picker, "ctrl+a")
    screen.type(picker, f"{folder}/")
    screen.key(picker, "Return")

    def chosen():
        windows = set(screen.xdotool("search", "--onlyvisible", "--name", "^Choisissez un r").split())
        assert windows <= {picker}, "the picker has a message"  # which has the picker's title
        return not windows
    wait_until(chosen, "the folder")
    screen.type_into(wizard, RETENTION, "30")


def answer_the_question(screen, wizard, pid, shown):
    """Closes the report, once the plan has ended, and waits for the question that asks to save a copy, which then has the
    keyboard. Until then the wizard's own windows come and go: the progress of its end only."""
    def question():
        screen.click(wizard, NEXT)  # "Fermer", once the plan has ended
        return questions(screen, screen.windows(pid) - shown)
    box = wait_until(question, "the question")
    assert len(box) == 1, [screen.name(window) for window in box]
    box = box.pop()
    screen.take_keys(box)
    return box


def run_first_wizard(server, scene, tmp_path):
    """From the first start to the copy of the configuration, as the operator does it. Answers the copy's folder."""
    network, camera, screen = scene
    storage = tmp_path / "recordings"
    storage.mkdir()
    copy = tmp_path / "copy"
    copy.mkdir()

    server.process = popen(network.command(server.program), env=server.environment, cwd=server.folder)
    wizard = screen.find("^Assistant d'installation$")
    shown = {wizard, screen.find(" - V ")}  # the main window may come up after the wizard

    screen.shot(wizard, "wizard-welcome")
    screen.click(wizard, NEXT)
    screen.click(wizard, MODIFY_NETWORK)
    screen.type_into(wizard, NETWORK_ADDRESS, SERVER_ADDRESS)
    screen.key(wizard, "Tab")
    screen.type(wizard, "255.255.255.0")
    screen.key(wizard, "Tab")
    screen.type(wizard, "192.168.50.254")
    screen.shot(wizard, "wizard-network")
    screen.click(wizard, NEXT)

    # The search, behind its progress dialog.
    wait_until(lambda: "Probe" in camera.discovery_log.read_text(), "a probe")
    wait_until(lambda: not screen.xdotool("search", "--onlyvisible", "--name", "^Recherche des p"), "the end of the search")
    screen.shot(wizard, "wizard-search")
    screen.click(wizard, NEXT)

    screen.click(wizard, FACTORY_MODE)
    screen.type_into(wizard, START_ADDRESS, TAKEN)
    screen.key(wizard, "Tab")  # the user: the brand's own
    for _ in range(2):
        screen.key(wizard, "Tab")
        screen.type(wizard, DEVICE_PASSWORD)
    screen.shot(wizard, "wizard-devices")
    screen.click(wizard, NEXT)

    # The automatic first user has the focus, its name selected.
    screen.type(wizard, USER)
    for _ in range(2):
        screen.key(wizard, "Tab")
        screen.type(wizard, PASSWORD)
    screen.shot(wizard, "wizard-users")
    screen.click(wizard, NEXT)

    choose_storage(screen, wizard, storage)
    screen.shot(wizard, "wizard-storage")
    screen.click(wizard, NEXT)
    screen.shot(wizard, "wizard-summary")

    screen.click(wizard, NEXT)  # "Terminer"

    box = answer_the_question(screen, wizard, server.process.pid, shown)
    screen.shot(wizard, "wizard-report")
    screen.shot(box, "wizard-question")
    screen.key(box, "Return")
    saving = wait_until(lambda: screen.windows(server.process.pid) - shown - {box}, "the file dialog").pop()
    assert screen.name(saving) == "Enregistrer sous", f"{screen.name(saving)!r} came up in place of the file dialog"
    screen.take_keys(saving)
    screen.key(saving, "ctrl+a")
    screen.type(saving, str(copy / "site.tvx"))
    screen.shot(saving, "wizard-save")
    screen.key(saving, "Return")
    wait_until(lambda: (copy / "site.log").exists(), "the copy")
    done = wait_until(lambda: screen.windows(server.process.pid) - shown - {box, saving}, "the last message").pop()
    screen.take_keys(done)
    screen.key(done, "Return")
    wait_until(lambda: wizard not in screen.windows(server.process.pid), "the end of the wizard")
    server.stop()
    return copy


def test_on_a_machine_with_no_adapter_the_first_step_waits_for_one_and_then_goes_on(server, tmp_path):
    if subprocess.run(["unshare", "-rn", "true"]).returncode != 0:
        pytest.skip("network namespaces are not allowed here")
    network = OwnNetwork(bare=True)
    screen = Screen(network)
    # The wizard may change no interface of the machine but the one that the test plugs in later.
    server.write_setup(language="FR", more="[Wizard]\nInterfaces=w0\n")
    server.environment["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={server.folder / 'no-session-bus'}"
    server.environment["DISPLAY"] = screen.display
    server.environment["PATH"] = SYSTEM_PATH
    try:
        server.process = popen(network.command(server.program), env=server.environment, cwd=server.folder)
        wizard = screen.find("^Assistant d'installation$")
        main = screen.find(" - V ")
        pid = server.process.pid
        screen.shot(wizard, "wizard-no-adapter")
        # "Suivant >" leads nowhere yet: neither to the network step's refusal nor to a search.
        for _ in range(2):
            screen.click(wizard, NEXT)
        deadline = time.monotonic() + 1
        while time.monotonic() < deadline:
            assert screen.windows(pid) <= {wizard, main}, [screen.name(window) for window in screen.windows(pid)]

        # A cable is plugged in: both ends of a pair, up.
        assert network.run("ip", "link", "add", "w0", "type", "veth", "peer", "name", "c0").returncode == 0
        assert network.run("ip", "addr", "add", "192.168.50.1/24", "dev", "w0").returncode == 0
        for end in ("w0", "c0"):
            assert network.run("ip", "link", "set", end, "up").returncode == 0

        def searching():
            screen.click(wizard, NEXT)  # the first step once it is enabled, then the network step's values as they are
            opened = screen.windows(pid) - {wizard, main}
            assert all(screen.name(window).startswith("Recherche des p") for window in opened), [screen.name(w) for w in opened]
            return opened
        wait_until(searching, "the device search")
    finally:
        if server.process:
            server.process.kill()
            server.process.wait()
            server.process = None
        screen.stop()
        network.close()


def test_a_first_start_installs_the_camera_the_user_and_the_storage(server, scene, tmp_path):
    network, camera, _ = scene
    copy = run_first_wizard(server, scene, tmp_path)
    storage = tmp_path / "recordings"

    requests = camera.requests()
    assert "SetUser" in requests and DEVICE_PASSWORD in requests
    assert f"SetNetworkInterfaces if0 true true false {PLANNED} 24" in requests
    config = flatten(decode((server.data_dir / "config.tvx").read_bytes()))
    values = dict(config)
    assert values["PERIPHERIQUE/IP"] == PLANNED
    assert unscramble(values["PERIPHERIQUE/PASSWORD"]) == DEVICE_PASSWORD
    assert unscramble(values["USERRIGHT/NAME"]) == USER and unscramble(values["USERRIGHT/PASS"]) == PASSWORD
    assert values["CONFIG/STORAGE_PATH"] == f"{storage}/" and values["CONFIG/STORAGE_DELAY"] == 43200
    for name in ("site.tvx", "site.xml", "site.log"):
        assert stat.S_IMODE((copy / name).stat().st_mode) == 0o600
    assert subprocess.run(["xmllint", "--noout", copy / "site.xml"]).returncode == 0
    assert "Configuration terminée." in (copy / "site.log").read_text("cp1252")
    assert f"{SERVER_ADDRESS}/24" in network.addresses() and TEMPORARY not in network.addresses()

    # After a restart, the web front knows the new user, who sees the camera.
    server.process = popen(network.command(server.program, "start"), env=server.environment, stdin=subprocess.DEVNULL)
    login = f"{USER}:{PASSWORD}"
    streams = wait_until(lambda: network.run("curl", "-sf", "-u", login, "http://127.0.0.1:80/streams.cgi").stdout, "the web front")
    assert "video.guid=" in streams


def test_without_the_tools_every_change_of_the_machine_fails_and_is_reported(server, scene, tmp_path):
    network, _, _ = scene
    before = network.addresses()
    (tmp_path / "no-tools").mkdir()
    server.environment["PATH"] = str(tmp_path / "no-tools")
    copy = run_first_wizard(server, scene, tmp_path)
    report = (copy / "site.log").read_bytes().decode("cp1252")
    assert f'2 - Configuration de l\'interface réseau "w0" : {SERVER_ADDRESS}\r\n-> Erreur !' in report
    assert "Configuration terminée." in report
    assert network.addresses() == before


def test_cancel_on_any_step_leaves_the_configuration_as_it_was(server, scene, tmp_path):
    network, _, screen = scene
    storage = tmp_path / "recordings"
    storage.mkdir()
    server.process = popen(network.command(server.program), env=server.environment, cwd=server.folder)
    wizard = screen.find("^Assistant d'installation$")
    main = screen.find(" - V ")
    screen.shot(main, "main-window")
    config = server.data_dir / "config.tvx"
    before = config.read_bytes() if config.exists() else None

    for step in range(7):
        if step:  # the main window's button, while the server is stopped
            screen.click(main, WIZARD_BUTTON)
            wizard = screen.find("^Assistant d'installation$")
        for reached in range(step):
            if reached == 3:
                screen.click(wizard, CONFIGURED_MODE)
                screen.type_into(wizard, CURRENT_PASSWORD, DEVICE_PASSWORD)
                screen.key(wizard, "Tab")
                screen.type(wizard, DEVICE_PASSWORD)
            elif reached == 4:
                screen.key(wizard, "Tab")
                screen.type(wizard, PASSWORD)
                screen.key(wizard, "Tab")
                screen.type(wizard, PASSWORD)
            elif reached == 5 and step == 6:
                choose_storage(screen, wizard, storage)
            screen.click(wizard, NEXT)
            if reached == 1:
                screen.find("^Recherche des p")
                wait_until(lambda: not screen.xdotool("search", "--onlyvisible", "--name", "^Recherche des p"), "the end of the search")
        screen.shot(wizard, f"wizard-cancel-{step + 1}")
        screen.click(wizard, CANCEL)
        screen.wait_for(lambda: wizard not in screen.windows(server.process.pid), f"cancel on step {step + 1}", server.process.pid,
                        {main, wizard})
        assert (config.read_bytes() if config.exists() else None) == before, step


LOGIN = ("admin", "cam-secret-9")
CAMERA_ADDRESS = "192.168.50.20"


@pytest.mark.parametrize("scene", [{"address": CAMERA_ADDRESS, "login": LOGIN, "uri": "rtsp://127.0.0.1:{rtsp}"}], indirect=True)
def test_the_wizard_alone_gets_a_camera_that_needs_a_login_recording(server, scene, tmp_path):
    network, camera, screen = scene
    storage = tmp_path / "recordings"
    storage.mkdir()
    server.logins.add(LOGIN)
    server.process = popen(network.command(server.program), env=server.environment, cwd=server.folder)
    wizard = screen.find("^Assistant d'installation$")
    shown = {wizard, screen.find(" - V ")}
    screen.click(wizard, NEXT)
    screen.click(wizard, NEXT)  # the network as it is
    wait_until(lambda: "Probe" in camera.discovery_log.read_text(), "a probe")
    wait_until(lambda: not screen.xdotool("search", "--onlyvisible", "--name", "^Recherche des p"), "the end of the search")
    screen.click(wizard, NEXT)

    def log_in(password):
        screen.click(wizard, CONFIGURED_MODE)
        screen.type_into(wizard, CURRENT_USER, LOGIN[0])
        screen.type_into(wizard, CURRENT_PASSWORD, password)
        screen.key(wizard, "Tab", "ctrl+a")
        screen.type(wizard, password)
        screen.shot(wizard, "wizard-login")
        screen.click(wizard, NEXT)

    log_in(LOGIN[1])
    screen.type(wizard, USER)
    for _ in range(2):
        screen.key(wizard, "Tab")
        screen.type(wizard, PASSWORD)
    screen.click(wizard, NEXT)
    choose_storage(screen, wizard, storage)
    screen.click(wizard, NEXT)
    screen.click(wizard, NEXT)  # "Terminer"

    box = answer_the_question(screen, wizard, server.process.pid, shown)
    screen.shot(wizard, "wizard-login-report")
    screen.key(box, "Escape")  # no copy
    screen.wait_for(lambda: wizard not in screen.windows(server.process.pid), "the end of the wizard", server.process.pid, shown | {box})

    # The camera that the wizard made has its users, so the configuration closes without a question.
    main = screen.find(" - V ")
    screen.click(main, CONFIGURATION_BUTTON)
    configuration = screen.find("^Configuration")
    shown = screen.windows(server.process.pid)
    screen.key(configuration, "Return")  # "Fermer", the default button

    def closed_or_asked():
        windows = screen.windows(server.process.pid)
        return "asked" if windows - shown else configuration not in windows
    assert wait_until(closed_or_asked, "the configuration's end") is True
    server.stop()

    values = dict(flatten(decode((server.data_dir / "config.tvx").read_bytes())))
    assert values["PERIPHERIQUE/IP"] == CAMERA_ADDRESS
    assert values["PERIPHERIQUE/USER"] == LOGIN[0] and unscramble(values["PERIPHERIQUE/PASSWORD"]) == LOGIN[1]
    assert "unknown user" not in camera.requests() and "wrong password" not in camera.requests()

    # Started as a service, the server records the camera's moving picture with nothing more done.
    server.process = popen(network.command(server.program, "start"), env=server.environment, stdin=subprocess.DEVNULL)
    wait_until(lambda: any(file.stat().st_size for file in storage.rglob("*") if file.is_file()), "a recording")


ADD_BY_HAND = (490, 421)  # on the search step
CHOOSER_MODELS, CHOOSER_STREAM = (100, 20), (255, 476)


class RtspCamera:
    """The camera of a moving picture at /cam0 only, which asks for LOGIN, on the loopback of the server's network."""

    def __init__(self, network, folder, name):
        self.log = folder / f"{name}.log"
        with self.log.open("w") as output:
            self.process = popen(network.command("/usr/bin/python3", "-B", "-u", PEERS_DIR / "rtsp_camera.py", "--path", "/cam0",
                                                            "--auth", "digest", "--user", LOGIN[0], "--password", LOGIN[1]), stdout=output)
        self.port = wait_until(lambda: next((line.split()[1] for line in self.log.read_text().splitlines() if line.startswith("port ")), None),
                               "the RTSP camera")

    def stop(self):
        self.process.kill()
        self.process.wait()


def add_by_hand(screen, wizard, pid, shown, stream):
    """Adds a camera of the model that takes a stream of ours on the search step, by its whole stream address."""
    screen.click(wizard, ADD_BY_HAND)
    chooser = wait_until(lambda: screen.windows(pid) - shown, "the device chooser").pop()
    assert screen.name(chooser).startswith("Choix d'un p"), screen.name(chooser)
    screen.take_keys(chooser)
    # The tree's search by the first letters of what is shown finds the vendor; opened, its second model is ours, after the FTP one.
    screen.click(chooser, CHOOSER_MODELS)
    screen.type(chooser, "Gén")
    screen.key(chooser, "Right", "Down", "Down")
    screen.type_into(chooser, CHOOSER_STREAM, stream)
    screen.shot(chooser, "wizard-chooser")
    screen.key(chooser, "Return")
    screen.wait_for(lambda: chooser not in screen.windows(pid), "the end of the chooser", pid, shown | {chooser})


@pytest.mark.parametrize("scene", [{"onvif": False}], indirect=True)
def test_the_wizard_alone_records_a_camera_at_its_stream_path_and_reports_a_refused_login(server, scene, tmp_path):
    network, _, screen = scene
    storage = tmp_path / "recordings"
    storage.mkdir()
    copy = tmp_path / "copy"
    copy.mkdir()
    good, refused = RtspCamera(network, tmp_path, "good"), RtspCamera(network, tmp_path, "refused")
    try:
        server.process = popen(network.command(server.program), env=server.environment, cwd=server.folder)
        pid = server.process.pid
        wizard = screen.find("^Assistant d'installation$")
        shown = {wizard, screen.find(" - V ")}
        screen.click(wizard, NEXT)
        screen.click(wizard, NEXT)  # the network as it is
        wait_until(lambda: not screen.xdotool("search", "--onlyvisible", "--name", "^Recherche des p"), "the end of the search")
        screen.shot(wizard, "wizard-search-empty")
        add_by_hand(screen, wizard, pid, shown, f"rtsp://{LOGIN[0]}:{LOGIN[1]}@127.0.0.1:{good.port}/cam0")
        add_by_hand(screen, wizard, pid, shown, f"rtsp://{LOGIN[0]}:wrong@127.0.0.1:{refused.port}/cam0")
        screen.shot(wizard, "wizard-search-by-hand")
        screen.click(wizard, NEXT)

        screen.click(wizard, CONFIGURED_MODE)  # what the devices have: those added by hand have their own login
        screen.click(wizard, NEXT)
        screen.type(wizard, USER)
        for _ in range(2):
            screen.key(wizard, "Tab")
            screen.type(wizard, PASSWORD)
        screen.click(wizard, NEXT)
        choose_storage(screen, wizard, storage)
        screen.click(wizard, NEXT)
        screen.shot(wizard, "wizard-by-hand-summary")
        screen.click(wizard, NEXT)  # "Terminer"

        box = answer_the_question(screen, wizard, pid, shown)
        screen.shot(wizard, "wizard-by-hand-report")
        screen.key(box, "Return")
        saving = wait_until(lambda: screen.windows(pid) - shown - {box}, "the file dialog").pop()
        screen.take_keys(saving)
        screen.key(saving, "ctrl+a")
        screen.type(saving, str(copy / "site.tvx"))
        screen.key(saving, "Return")
        wait_until(lambda: (copy / "site.log").exists(), "the copy")
        done = wait_until(lambda: screen.windows(pid) - shown - {box, saving}, "the last message").pop()
        screen.take_keys(done)
        screen.key(done, "Return")
        wait_until(lambda: wizard not in screen.windows(pid), "the end of the wizard")
        server.stop()

        report = (copy / "site.log").read_bytes().decode("cp1252").split("\r\n")
        place = {camera: f"127.0.0.1:{camera.port}/cam0" for camera in (good, refused)}
        for camera in (good, refused):
            assert f'- Installation du périphérique "Caméra HTTP/RTSP" : {place[camera]}' in report
        def result(camera):
            start = report.index(f'3 - Installation du périphérique "Caméra HTTP/RTSP" : {place[camera]}')
            assert report[start + 1:start + 3] == ["-> OK", "3 - Connexion au flux vidéo"], report[start:start + 4]
            return report[start + 3]
        assert result(good) == "-> OK"
        assert result(refused) == "-> Erreur ! Nom d'utilisateur ou mot de passe refusé (401 Unauthorized)"
        assert "DESCRIBE /cam0" in good.log.read_text() and "OPTIONS /cam0" in refused.log.read_text()

        config = flatten(decode((server.data_dir / "config.tvx").read_bytes()))
        ports = sorted(value for path, value in config if path == "PERIPHERIQUE/PORT")
        assert ports == sorted((int(good.port), int(refused.port)))
        names = [value for path, value in config if path.endswith("VIDEO/NAME")]
        assert len(names) == 2 and len(set(names)) == 2, names

        # Started as a service, the server records the camera at /cam0 with nothing more done.
        server.process = popen(network.command(server.program, "start"), env=server.environment, stdin=subprocess.DEVNULL)
        wait_until(lambda: any(file.stat().st_size for file in storage.rglob("*") if file.is_file()), "a recording")
        assert "PLAY /cam0" in good.log.read_text()
    finally:
        good.stop()
        refused.stop()
