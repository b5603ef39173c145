"""The client's side of the monitor's pipes, as docs/monitor-protocols.md describes them."""

import hashlib
import os
import socket
import struct
import time

REGISTER, UNREGISTER = 0, 1


def text(value):
    data = value if isinstance(value, bytes) else os.fsencode(value)
    return struct.pack("<i", len(data)) + data


def connect(name, run_dir=None, patience=60):
    """Retries, because the monitor makes some pipes only after it has been asked to."""
    deadline = time.monotonic() + patience
    while True:
        pipe = socket.socket(socket.AF_UNIX)
        try:
            pipe.connect(os.path.join(run_dir or os.environ["TOVU_RUN_DIR"], name))
            return pipe
        except (FileNotFoundError, ConnectionRefusedError):
            pipe.close()
            if time.monotonic() > deadline:
                raise
            time.sleep(0.02)


def receive(pipe, count):
    """Fewer bytes than asked for mean that the monitor has closed the pipe."""
    try:
        return pipe.recv(count, socket.MSG_WAITALL)
    except ConnectionError:
        return b""


def leave_message(name, message, run_dir=None):
    """Returns once the monitor has acted on the message, which it shows by closing."""
    with connect(name, run_dir) as pipe:
        pipe.sendall(message)
        receive(pipe, 1)


def send_order(order, value, run_dir=None):
    leave_message("tovumonitor-v2", struct.pack("<iI", order, value), run_dir)


def open_heartbeat(number, command_line, pid=None, session=None):
    send_order(REGISTER, number)
    pipe = connect(f"tovumonitor-v2.{number}")
    ids = struct.pack("<II", os.getpid() if pid is None else pid, os.getuid() if session is None else session)
    pipe.sendall(ids + text(command_line))
    return pipe


def descriptor(path, name="Viewer", pid=None, session=None, version=0x05050003, monitor=1):
    ids = (os.getpid() if pid is None else pid, os.getuid() if session is None else session)
    head = struct.pack("<iIIIi", 0, *ids, 0xFFFFFFFE, 3) + text(name) + struct.pack("<I", version)
    return head + text("x64") + text(path) + text("unused") + struct.pack("<i", monitor)


def send_command(command, path, run_dir=None, **fields):
    leave_message("tovumonitor", text(command) + text(descriptor(path, **fields)), run_dir)


def link_name(path):
    """The pipe of an application that has sent "load"."""
    return "manager-" + hashlib.md5(os.fsencode(os.path.dirname(path) + "/")).hexdigest()
