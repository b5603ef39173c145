"""The real program on a real X server."""

import ctypes
import os
import subprocess
import time

import pytest
from harness import PATIENCE, is_listening, popen, wait_until

DIGITUS = 0x01120002  # a camera whose model has a microphone

# Where the controls are, in French, in the configuration dialog (which has a fixed size) and its side dialog.
DEVICES_BRANCH, DEVICE_BRANCH, AUDIO_NODE, NETWORK_NODE = (41, 68), (61, 86), (150, 122), (98, 176)
ADVANCED, CLOSE, NAME = (1047, 243), (1067, 676), (700, 59)
ADVANCED_OK = (319, 152)
CONFIGURATION_BUTTON = (180, 22)  # in the main window


def send_window_manager_close(display, window):
    """What a window manager sends when its close box is clicked: WM_DELETE_WINDOW."""
    x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
                    ("pad", ctypes.c_long * 12)]

    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(ClientMessage)]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    window = int(window)
    connection = x11.XOpenDisplay(display.encode())
    assert connection
    message = ClientMessage(type=33, window=window, message_type=x11.XInternAtom(connection, b"WM_PROTOCOLS", 0), format=32)
    message.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    assert x11.XSendEvent(connection, window, 0, 0, ctypes.byref(message))
    x11.XCloseDisplay(connection)


@pytest.fixture
def xdotool(server):
    """Gives the server a display, and the test a way to drive it."""
    # With a display but no session bus, D-Bus would fork a launcher for one, and a fork of a sanitized program that runs
    # threads can hang in the allocator for good. A bus that is not there fails at once, and the windows need none.
    server.environment["DBUS_SESSION_BUS_ADDRESS"] = f"unix:path={server.folder / 'no-session-bus'}"
    # A held key repeats soon and often, so that a window it reaches by mistake closes at once.
    command = ["Xvfb", "-displayfd", "1", "-nolisten", "tcp", "-noreset", "-ardelay", "100", "-arinterval", "20", "-screen", "0", "1280x1024x24"]
    with popen(command, stdout=subprocess.PIPE, text=True) as screen:
        display = server.environment["DISPLAY"] = ":" + screen.stdout.readline().strip()
        run = lambda *arguments: subprocess.run(  # noqa: E731
            ["xdotool", *map(str, arguments)], env={**os.environ, "DISPLAY": display}, capture_output=True, text=True, timeout=PATIENCE
        ).stdout.strip()
        run.display = display
        yield run
        screen.terminate()


def test_the_operator_starts_the_server_and_a_signal_ends_it_under_an_open_dialog(server, xdotool):
    def find_window(title):
        return wait_until(lambda: xdotool("search", "--onlyvisible", "--name", title), title)

    server.configure()
    server.process = popen([server.program], env=server.environment)
    window = find_window(" - V ")
    assert not is_listening(server.http_port)
    xdotool("mousemove", "--window", window, 60, 22, "click", 1)
    server.wait_until_serving()

    # Clicks wait while the server starts, so this one comes after that.
    xdotool("mousemove", "--window", window, 180, 22, "click", 1)
    find_window("^Configuration")
    (server.data_dir / "config.tvx").unlink()
    server.stop()
    assert (server.data_dir / "config.tvx").exists()


def test_however_a_dialog_is_closed_the_configuration_stays_and_opens_again(server, xdotool):
    def find_window(title):
        return wait_until(lambda: xdotool("search", "--onlyvisible", "--name", title), title)

    def shown():
        return set(xdotool("search", "--onlyvisible", "--name", ".").split())

    def click(window, position):
        xdotool("mousemove", "--window", window, *position, "click", 1)

    def stays_open(window):
        """Long enough for a held key to have come back many times."""
        deadline = time.monotonic() + 1
        while time.monotonic() < deadline:
            if window not in shown():
                return False
        return True

    server.write_setup(language="FR")
    server.configure(devices=[f"0x{DIGITUS:08x}=user:pass@127.0.0.1:9,9"], audio_in=True)
    server.process = popen([server.program], env=server.environment)
    main = find_window(" - V ")
    click(main, CONFIGURATION_BUTTON)
    configuration = find_window("^Configuration$")
    for node in (DEVICES_BRANCH, DEVICE_BRANCH, AUDIO_NODE):
        click(configuration, node)
    # xdotool presses a key in the focused window by the X server's test extension, and sends its release to the window
    # itself, which is gone by then: the key stays down and repeats into whatever window comes next.
    closings = {
        "button": lambda side: click(side, ADVANCED_OK),
        "Escape": lambda side: xdotool("key", "--window", side, "Escape"),
        "destroyed": lambda side: xdotool("windowclose", side),
        "window manager": lambda side: send_window_manager_close(xdotool.display, side),
    }
    for way, close in closings.items():
        click(configuration, ADVANCED)
        side = find_window("^Paramètres avancés$")
        close(side)
        wait_until(lambda: side not in shown(), way)
        assert stays_open(configuration), way

    # A message box that a held Return answers: the configuration's default button must not take the repeats.
    click(configuration, NAME)
    xdotool("key", "ctrl+a", "BackSpace")
    before = shown()
    click(configuration, NETWORK_NODE)
    (refusal,) = wait_until(lambda: shown() - before, "the refusal")
    xdotool("key", "--window", refusal, "Return")
    wait_until(lambda: refusal not in shown(), "the refusal's end")
    assert stays_open(configuration)
    click(configuration, NAME)
    xdotool("type", "micro")

    click(configuration, CLOSE)
    wait_until(lambda: configuration not in shown(), "the configuration's end")
    click(main, CONFIGURATION_BUTTON)
    assert stays_open(find_window("^Configuration$"))
    server.stop()
