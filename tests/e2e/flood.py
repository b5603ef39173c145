"""Peers that tie up a listener: a flood of connections that come back as soon as they are ended, and a client that takes
its time."""

import contextlib
import selectors
import socket
import threading
import time


class Flood:
    """Thirty connections from each of ten addresses (or as many as asked) to a port, more than a listener keeps and none beyond
    the cap of an address, each opened again as soon as the program ends it; every other one (or each, with `all_trickle`)
    sends a byte of `trickle` a second, the rest nothing."""

    def __init__(self, port, trickle, all_trickle=False, addresses=10, each=30):
        self.port, self.trickle = port, trickle
        self.selector = selectors.DefaultSelector()
        self.closed = []  # (source, trickling) of those to open again
        self.reopened = self.rounds = 0
        for address in range(addresses):
            for index in range(each):
                self.open(f"127.0.{3 + address // 250}.{address % 250 + 1}", all_trickle or index % 2 == 1)
        self.running = threading.Event()
        self.running.set()
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def open(self, source, trickling):
        try:
            peer = socket.create_connection(("127.0.0.1", self.port), timeout=2, source_address=(source, 0))
        except OSError:
            self.closed.append((source, trickling))
            return
        peer.setblocking(False)
        self.selector.register(peer, selectors.EVENT_READ, [source, trickling, 0])

    def run(self):
        next_byte = time.monotonic() + 1
        while self.running.is_set():
            for key, _ in self.selector.select(timeout=0.1):
                with contextlib.suppress(BlockingIOError):
                    try:
                        if key.fileobj.recv(65536):
                            continue
                    except OSError:
                        pass
                    self.selector.unregister(key.fileobj)
                    key.fileobj.close()
                    self.closed.append(tuple(key.data[:2]))
            for source, trickling in self.closed[:]:
                self.closed.remove((source, trickling))
                self.reopened += 1
                self.open(source, trickling)
            if time.monotonic() >= next_byte:
                next_byte += 1
                self.rounds += 1
                for key in list(self.selector.get_map().values()):
                    source, trickling, at = key.data
                    if trickling:
                        with contextlib.suppress(OSError):
                            key.fileobj.send(self.trickle[at % len(self.trickle) :][:1])
                        key.data[2] = at + 1

    def close(self):
        self.running.clear()
        self.thread.join()
        for key in list(self.selector.get_map().values()):
            key.fileobj.close()


class Slow:
    """A client that takes its time: a pause once it has connected, and one in the middle of each message it sends, as a phone's
    round trips or a person typing make them."""

    def __init__(self, peer, pause, split=True):
        self._peer, self._pause, self._split = peer, pause, split
        time.sleep(pause)

    def sendall(self, data):
        half = len(data) // 2 if self._split else len(data)
        self._peer.sendall(data[:half])
        if half < len(data):
            time.sleep(self._pause)
            self._peer.sendall(data[half:])

    def __getattr__(self, name):
        return getattr(self._peer, name)


class Readers:
    """Connections from each of ten addresses (or as many as asked) that each ask for `request`, a big answer, and then read
    none of it (or a byte a second, with `trickle`), each opened again as soon as the program is seen to end it."""

    ESTABLISHED = 1  # the first byte of Linux's TCP_INFO

    def __init__(self, port, request, addresses=10, each=10, trickle=False):
        self.port, self.request, self.trickle = port, request, trickle
        self.peers = []  # [socket, source, answered]
        self.reopened = 0
        for address in range(addresses):
            for _ in range(each):
                self.open(f"127.0.{3 + address // 250}.{address % 250 + 1}")
        self.stopping = threading.Event()
        self.thread = threading.Thread(target=self.run)
        self.thread.start()

    def open(self, source):
        peer = socket.socket()
        peer.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)  # the answer stalls as soon as it has begun
        try:
            peer.bind((source, 0))
            peer.settimeout(2)
            peer.connect(("127.0.0.1", self.port))
            peer.sendall(self.request)
        except OSError:
            peer.close()
            return False
        peer.setblocking(False)
        self.peers.append([peer, source, False])
        return True

    def held(self):
        """How many have had the beginning of their answer and are still open."""
        return sum(1 for _, _, answered in self.peers[:] if answered)

    def run(self):
        next_byte = time.monotonic() + 1
        while not self.stopping.wait(0.05):
            reading = self.trickle and time.monotonic() >= next_byte
            next_byte += 1 if reading else 0
            for entry in self.peers[:]:
                peer, source, answered = entry
                with contextlib.suppress(OSError):
                    entry[2] = answered or bool(peer.recv(1, 0 if reading else socket.MSG_PEEK))
                # A peer that reads nothing sees neither the end nor the reset behind the answer that waits for it.
                if peer.getsockopt(socket.IPPROTO_TCP, socket.TCP_INFO, 1)[0] != self.ESTABLISHED:
                    self.peers.remove(entry)
                    peer.close()
                    self.reopened += 1
                    self.open(source)

    def close(self):
        self.stopping.set()
        self.thread.join()
        for peer, _, _ in self.peers:
            peer.close()
