"""A client of the vision V3 protocol, written from docs/vision-protocol.md alone.

Each command sends one frame and, unless the command has no reply, reads one. Times are FILETIMEs (100 ns since 1601, UTC);
ids are unsigned 32-bit camera and point ids. A closed connection raises Closed.
"""

import socket
import struct
from collections import namedtuple

START = b"KELSOMARVIXTURPENADOLGREBIQUANT\0"
END = b"ZORBELUMIPATRENOXVILGADURESKATH\0"
MASK_SIZE = 150

Tiles = namedtuple("Tiles", "key image_id tiles")
Tile = namedtuple("Tile", "x y jpeg")
Point = namedtuple("Point", "id name type flags")


class Closed(Exception):
    pass


def u32(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def i32(value):
    return struct.pack("<i", value)


def u64(value):
    return struct.pack("<Q", value)


def text(value):
    data = value.encode("cp1252") if isinstance(value, str) else value
    return u32(len(data)) + data


def frame(command, payload=b"", tag=0, length=None):
    """The bytes of one frame; `length` replaces the length field."""
    return START + u32(len(payload) + 12 if length is None else length) + u32(tag) + u32(command) + payload + END


def camera_id(guid_text):
    """The id of a GUID in the web front's text form, "high-low" in decimal."""
    high, low = map(int, guid_text.split("-"))
    folded = high ^ low
    return (folded ^ (folded >> 32)) & 0xFFFFFFFF


def mask(*cells):
    """The packed mask of the given (column, row) cells, row 0 the bottom band."""
    packed = bytearray(MASK_SIZE)
    for column, row in cells:
        packed[column // 8 * 30 + row] |= 1 << (column % 8)
    return bytes(packed)


def decode_hits(coded):
    """The (level / 8 * 8, time) pairs of 1008's list."""
    hits, at, previous = [], 0, None
    while at < len(coded):
        head = coded[at]
        size = (head >> 5) + 1
        value = int.from_bytes(coded[at + 1:at + 1 + size], "little")
        at += 1 + size
        time = value if previous is None or size == 8 else previous + value
        hits.append(((head & 0x1F) * 8, time))
        previous = time
    return hits


class Reader:
    def __init__(self, payload):
        self.payload, self.at = payload, 0

    def take(self, count):
        data = self.payload[self.at:self.at + count]
        assert len(data) == count, "reply too short"
        self.at += count
        return data

    def u32(self):
        return struct.unpack("<I", self.take(4))[0]

    def i32(self):
        return struct.unpack("<i", self.take(4))[0]

    def u64(self):
        return struct.unpack("<Q", self.take(8))[0]

    def block(self):
        return self.take(self.u32())

    def names(self):
        return [name.decode("cp1252") for name in self.block().split(b"\0")[:-1]]

    def words(self, signed=False):
        data = self.block()
        return list(struct.unpack(f"<{len(data) // 4}{'i' if signed else 'I'}", data))

    def done(self):
        assert self.at == len(self.payload), "reply too long"


class VisionClient:
    def __init__(self, port, timeout=30):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=timeout)
        self.pending = b""

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def close(self):
        self.socket.close()

    def send(self, data):
        self.socket.sendall(data)

    def receive(self):
        """One reply frame: (tag, command, payload)."""
        while True:
            start = self.pending.find(START)
            if start >= 0 and len(self.pending) >= start + 44:
                length, tag, command = struct.unpack("<III", self.pending[start + 32:start + 44])
                end = start + 44 + length - 12
                if len(self.pending) >= end + 32:
                    assert self.pending[end:end + 32] == END, "no end marker where the length says"
                    payload, self.pending = self.pending[start + 44:end], self.pending[end + 32:]
                    return tag, command, payload
            data = self.socket.recv(1 << 20)
            if not data:
                raise Closed()
            self.pending += data

    def call(self, command, payload=b"", tag=0x5EED):
        self.send(frame(command, payload, tag))
        reply_tag, reply_command, reply = self.receive()
        assert (reply_tag, reply_command) == (tag, command)
        return Reader(reply)

    def is_silent(self, timeout=0.3):
        """No byte comes within `timeout`; the connection is still open."""
        self.socket.settimeout(timeout)
        try:
            data = self.socket.recv(1)
        except socket.timeout:
            return True
        finally:
            self.socket.settimeout(30)
        if not data:
            raise Closed()
        return False

    # Base commands
    def invert(self, data, count=None):
        reply = self.call(1000, u32(len(data) if count is None else count) + data)
        return reply.payload

    def login(self, name, password):
        field = lambda value: value.encode("cp1252")[:50].ljust(50, b"\0")  # noqa: E731
        reply = self.call(1001, b"\0" * 4 + field(name) + field(password))
        return reply.i32() == 1

    def version(self):
        return self.call(1013).u32()

    # Lists and rights
    def cameras(self, capacity=100):
        reply = self.call(1002, b"\0" * 8 + u32(capacity))
        count = reply.u32()
        names = [reply.take(50) for _ in range(count)]
        ids = [reply.u32() for _ in range(count)]
        reply.done()
        return list(zip(ids, names))

    def user_cameras(self, name, password):
        reply = self.call(1009, text(name) + text(password))
        return list(zip(reply.words(), reply.names()))

    def camera_access(self, name, password, id):
        return self.call(1010, text(name) + text(password) + u32(id)).i32()

    def user_cameras_rights(self, name, password):
        reply = self.call(1018, text(name) + text(password))
        return list(zip(reply.words(), reply.names(), reply.words()))

    def object_rights(self, name, password, id):
        return self.call(1019, text(name) + text(password) + u32(id)).u32()

    def points(self, name, password):
        reply = self.call(1025, text(name) + text(password))
        ids, names, types, flags = reply.words(), reply.names(), reply.block(), reply.words()
        return [Point(id, name, tuple(types[4 * i:4 * i + 4]), flag) for i, (id, name, flag) in enumerate(zip(ids, names, flags))]

    def set_point(self, name, password, id, value):
        reply = self.call(1026, text(name) + text(password) + u32(id) + i32(value))
        first = reply.i32()
        return first, dict(zip(reply.words(), reply.words(signed=True)))

    # Live
    def live(self, id, command=1004):
        payload = u32(id) if command == 1004 else u32(id) + b"\0" * 4 + i32(0)
        return self.call(command, payload).block()

    def live_reduced(self, id, width):
        return self.call(1006, u32(id) + b"\0" * 4 + i32(width)).block()

    def tile_reply(self, reply):
        key, image_id, count = reply.i32(), reply.u32(), reply.u32()
        tiles = [Tile(reply.i32(), reply.i32(), reply.block()) for _ in range(count)]
        return Tiles(key, image_id, tiles)

    def tiles(self, id, width, known):
        return self.tile_reply(self.call(1011, u32(id) + i32(width) + u32(known)))

    def tiles_state(self, id, known):
        reply = self.call(1022, u32(id) + i32(0) + u32(known))
        return reply.i32(), self.tile_reply(reply)

    def reference(self, id, known_size):
        return self.call(1012, u32(id) + i32(known_size)).block()

    def ptz_info(self, id):
        data = self.call(1014, u32(id)).block()
        return list(struct.unpack(f"<{len(data) // 4}i", data))

    def ptz_move(self, id, type, x, y, z):
        self.send(frame(1015, u32(id) + i32(type) + i32(x) + i32(y) + i32(z)))

    def new_image(self, id):
        reply = self.call(1016, u32(id))
        return reply.i32(), reply.block()

    def new_image_state(self, id):
        reply = self.call(1021, u32(id))
        return reply.i32(), reply.i32(), reply.block()

    # Recordings
    def image_at(self, id, time, direction, quality=255, live=False, motion=False):
        payload = bytearray(64)
        payload[0:4] = u32(id)
        payload[8:12] = i32(int(live))
        payload[12:20] = u64(time)
        payload[24:28] = i32(direction)
        payload[52:56] = i32(quality)
        payload[56:60] = i32(int(motion))
        reply = self.call(1005, bytes(payload))
        jpeg = reply.block()
        return jpeg, reply.u64()

    def activity_search(self, id, time, direction, packed, quality=255):
        payload = u32(id) + u64(time) + i32(direction) + i32(quality) + i32(0) + packed
        reply = self.call(1007, payload)
        time = reply.u64()
        return time, reply.block()

    def activity_levels(self, id, start, end, threshold, packed):
        reply = self.call(1008, u32(id) + u64(start) + u64(end) + bytes([threshold]) + packed)
        reached = reply.u64()
        return reached, decode_hits(reply.block())
