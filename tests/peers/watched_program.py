#!/usr/bin/python3
"""A program that registers with the monitor and answers its heartbeat. Its registration id is its process id.

It describes itself in $PEER_REPORTS/<pid>.json once it is registered, and again after each answer. SIGTERM is a clean stop.
$PEER_ANSWER is what it answers, "OK" by default; with a "|" inside, the two parts are sent apart.
While $PEER_REPORTS/refuse exists it exits at once with 1, as a server whose port is taken does, and leaves an empty
$PEER_REPORTS/refused-<pid> to say so; while $PEER_REPORTS/die exists it
exits with 1 as soon as it has registered. While $PEER_REPORTS/fork exists it forks and exits at once, as a daemon does, and
its child registers a second later.
"""

import json
import os
import signal
import sys
import time

import monitor_pipes


def report(state):
    path = os.path.join(os.environ["PEER_REPORTS"], f"{os.getpid()}.json")
    with open(path + ".new", "w") as file:
        json.dump(state, file)
    os.rename(path + ".new", path)


def stop(*_):
    monitor_pipes.send_order(monitor_pipes.UNREGISTER, os.getpid())
    sys.exit(0)


def main():
    if os.path.exists(os.path.join(os.environ["PEER_REPORTS"], "refuse")):
        open(os.path.join(os.environ["PEER_REPORTS"], f"refused-{os.getpid()}"), "w").close()
        sys.exit(1)
    if os.path.exists(os.path.join(os.environ["PEER_REPORTS"], "fork")):
        if os.fork():
            os._exit(0)
        time.sleep(1)
    descriptors = [f"/proc/self/fd/{name}" for name in os.listdir("/proc/self/fd")]
    os.umask(umask := os.umask(0))
    state = {
        "pid": os.getpid(),
        "arguments": sys.argv[1:],
        "answers": 0,
        "descriptors": [os.readlink(path) for path in descriptors if os.path.lexists(path)],
        "identity": [os.getresuid(), os.getresgid(), os.getgroups(), umask, os.getcwd(), dict(os.environ)],
    }
    signal.signal(signal.SIGTERM, stop)
    pipe = monitor_pipes.open_heartbeat(os.getpid(), sys.argv[0] + " start")
    report(state)
    if os.path.exists(os.path.join(os.environ["PEER_REPORTS"], "die")):
        sys.exit(1)
    while monitor_pipes.receive(pipe, 4) == b"PING":
        for part in os.environ.get("PEER_ANSWER", "OK").split("|"):
            pipe.sendall(part.encode())
            time.sleep(0.2)
        state["answers"] += 1
        report(state)
    signal.pause()


main()
