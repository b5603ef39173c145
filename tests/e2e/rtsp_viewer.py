"""A bare RTSP viewer of the real server, which reads interleaved TCP itself."""

import base64
import re
import socket
import struct
import time

from server_fixture import PASSWORD, USER

TAIL = 16  # the last bytes of a frame, which tell it from the others of the clip


class Viewer:
    """Plays a stream over interleaved TCP. `frames` gets the tail of each frame and the time at which its last byte was read;
    the sender reports are passed over."""

    def __init__(self, server, stream, play=True):
        self.socket = socket.create_connection(("127.0.0.1", server.rtsp_port), timeout=30)
        self.frames, self.pending, self.tail = [], b"", b""
        self.url = f"rtsp://127.0.0.1:{server.rtsp_port}/stream?guid={stream}"
        self.request("DESCRIBE", self.url, "Accept: application/sdp")
        if play:
            reply = self.request("SETUP", self.url + "&trackID=1", "Transport: RTP/AVP/TCP;unicast;interleaved=0-1")
            self.request("PLAY", self.url, re.search(r"Session: *[^;\r]+", reply)[0])

    def request(self, method, url, header, status=200):
        login = base64.b64encode(f"{USER}:{PASSWORD}".encode()).decode()
        self.socket.sendall(f"{method} {url} RTSP/1.0\r\nCSeq: 1\r\nAuthorization: Basic {login}\r\n{header}\r\n\r\n".encode())
        reply = ""
        while not reply.endswith("\r\n\r\n"):
            byte = self.socket.recv(1)
            assert byte, f"no answer to {method}"
            reply += byte.decode("cp1252")
        assert reply.startswith(f"RTSP/1.0 {status} "), reply
        length = re.search(r"Content-Length: *(\d+)", reply, re.I)
        for _ in range(int(length[1]) if length else 0):
            self.socket.recv(1)
        return reply

    def read(self):
        received = self.socket.recv(1 << 20)
        now, data, at = time.time(), self.pending + received, 0
        assert received, "the server closed a viewer's connection"
        while at + 4 <= len(data) and (end := at + 4 + (data[at + 2] << 8 | data[at + 3])) <= len(data):
            # The payload of a fragment follows 4 bytes of framing, 12 of RTP and 2 of its own. The odd channel is RTCP.
            if data[at + 1] % 2 == 0:
                self.tail = (self.tail + data[max(at + 18, end - TAIL) : end])[-TAIL:]
                if data[at + 5] & 0x80:
                    self.frames.append((self.tail, now))
            at = end
        self.pending = data[at:]

    def read_packets(self, size):
        """(payload type, timestamp, payload) of the RTP packets that come until their payloads hold `size` bytes; for a stream
        that nothing else has read yet."""
        packets, data = [], self.pending
        while sum(len(packet[2]) for packet in packets) < size:
            received = self.socket.recv(1 << 20)
            assert received, "the server closed a viewer's connection"
            data, at = data + received, 0
            while at + 4 <= len(data) and (end := at + 4 + (data[at + 2] << 8 | data[at + 3])) <= len(data):
                if data[at + 1] % 2 == 0:
                    packets.append((data[at + 5] & 0x7F, struct.unpack_from(">I", data, at + 8)[0], data[at + 16:end]))
                at = end
            data = data[at:]
        self.pending = data
        return packets
