#!/usr/bin/python3
"""An application that the monitor manages: one camera with two streams, one disk and one store.

$PEER_VERSION is its version, "A.B.C". With $PEER_ORDER it asks for its link by that order, and otherwise by "load" and "start".
It lists the commands that it is sent in $PEER_REPORTS/<pid>. SIGUSR1 disconnects the camera, SIGUSR2 spoils its pings, and
SIGTERM is a clean stop.
"""

import os
import signal
import struct
import sys
from struct import pack

from monitor_pipes import connect, link_name, receive, send_command, send_order, text

PATH = sys.argv[0]
NAME = 'Caméra "A" <&>'
A, B, C = map(int, os.environ.get("PEER_VERSION", "5.5.3").split("."))
VERSION = A << 24 | B << 16 | 255 << 8 | C
NOON = 133537680000000000  # 2024-03-01 12:00:00 UTC

state = {"camera": 2, "ping": 0}


def since(layout, first, data):
    return data if layout >= first else b""


def streams(layout):
    def stream(number, kind, name, second):
        fields = pack("<4Q", 7, 8, 9, number) + text(kind) + text(name) + text("Model X") + text("10.0.0.5")
        return fields + pack("<2i", state["camera"], second) + since(layout, 2, pack("<4I", 21, 22, 23, 24))

    return pack("<i", 2) + stream(1, "video", b"Entr\xe9e", -1) + stream(2, "audio-in", "Mic", 1)


def disks(layout):
    disk = text("/") + pack("<4Q", 2**40, 32, 33, 34) + since(layout, 3, pack("<I", 35)) + pack("<6I", 1, 0, 9, 9, 0, 0)
    return pack("<i", 1) + disk + since(layout, 2, pack("<2I", 36, 37))


def stores(layout):
    store = pack("<2Q", 9, 1) + since(layout, 5, pack("<2Q", 41, 42)) + since(layout, 3, pack("<2Q", 43, 44))
    store += text("/no-such-folder/store") + pack("<3Q", 45, NOON, 0) + since(layout, 4, pack("<I", 46)) + pack("<4I", 0, 1, 9, 9)
    return pack("<i", 1) + store + since(layout, 2, pack("<2I", 47, 48))


def memory(layout):
    return pack("<6Q", 1, 8, 1, 4, 1, 2) + (pack("<4QI", 51, 52, 53, 54, 9) if layout == 2 else pack("<2Q2I", 52, 53, 54, 9))


ANSWERS = {
    "ping": lambda _: pack("<i", state["ping"]),
    "cpu": lambda _: pack("<i", 17),
    "bandwidth": lambda _: pack("<6I", 11, 12, 13, 14, 15, 16),
    "memory": memory,
    "streams": streams,
    "disks": disks,
    "stores": stores,
}


def command(word):
    send_command(word, PATH, name=NAME, version=VERSION)


def open_link():
    if order := os.environ.get("PEER_ORDER"):
        send_order(int(order), os.getpid())
        pipe = connect(f"manager-{os.getpid()}")
        body = pack("<iii", 0, 12, 3) + text(NAME) + pack("<I", VERSION) + text(PATH) + text("unused")
        pipe.sendall(text(body + pack("<II", os.getpid(), os.getuid()) + text("x64")))
        return pipe
    command("load")
    pipe = connect(link_name(PATH))
    command("start (monitor)" if sys.argv[1:] == ["-restart"] else "start")
    return pipe


def stop(*_):
    command("stop (system)")
    sys.exit(0)


def main():
    signal.signal(signal.SIGUSR1, lambda *_: state.update(camera=0))
    signal.signal(signal.SIGUSR2, lambda *_: state.update(ping=1))
    signal.signal(signal.SIGTERM, stop)
    with open(os.path.join(os.environ["PEER_REPORTS"], str(os.getpid())), "w", buffering=1) as report:
        pipe = open_link()
        while True:
            length = receive(pipe, 4)
            if not length:  # the monitor has made the pipe anew, or has gone
                pipe = connect(f"manager-{os.getpid()}")
                continue
            word = receive(pipe, struct.unpack("<i", length)[0]).decode()
            name = word.rstrip("2345")
            answer = text(ANSWERS[name](int(word[len(name) :] or 1)))
            for piece in (answer[:2], answer[2:7], answer[7:]):
                pipe.sendall(piece)
            print(word, file=report)


main()
