"""A client of the mobile protocol, written from docs/mobile-protocol.md alone.

Each function sends one request and reads its reply. Times are the protocol's local milliseconds; ids are 32-bit camera and
point ids. A closed connection raises Closed.
"""

import socket
import struct
from collections import namedtuple

MAGIC = b"ozku"
IMAGE, NO_IMAGE, NO_NEWER, NOT_CONNECTED = 1, 0, 2, 3

Camera = namedtuple("Camera", "id name rights")
Point = namedtuple("Point", "id name type rights")
Tile = namedtuple("Tile", "x y jpeg")
Picture = namedtuple("Picture", "status codec image_id time width height tiles")
Graph = namedtuple("Graph", "start reached points")
Frame = namedtuple("Frame", "time tiles")


class Closed(Exception):
    pass


def camera_id(guid_text):
    """The id of a GUID in the text form of the server's web front, "high-low" in decimal."""
    high, low = map(int, guid_text.split("-"))
    folded = high ^ low
    value = (folded ^ (folded >> 32)) & 0xFFFFFFFF
    return value - (1 << 32) if value >= 1 << 31 else value


def byte(value):
    return struct.pack(">B", value)


def i16(value):
    return struct.pack(">h", value)


def u16(value):
    return struct.pack(">H", value)


def i32(value):
    return struct.pack(">i", value)


def i64(value):
    return struct.pack(">q", value)


def text(value):
    """A str goes as UTF-8; bytes go as they are."""
    raw = value if isinstance(value, bytes) else value.encode("utf-8")
    return i16(len(raw)) + raw


def header(code, session=None, version=2):
    if version == 0:
        return MAGIC + byte(0) + byte(code)
    if session is None:
        return MAGIC + byte(2) + byte(0) + byte(code)
    return MAGIC + byte(2) + byte(1) + i32(session) + byte(code)


def image_arguments(codec, camera, known, mode, time, quality=50, width=320, height=240, x=500, y=500, zoom=1, rotation=0):
    fields = (i32(camera), i32(known), byte(mode), i64(time), i16(quality), i16(width), i16(height), i16(x), i16(y), i16(zoom))
    return byte(codec) + b"".join(fields) + byte(rotation)


class MobileClient:
    def __init__(self, port, host="127.0.0.1", timeout=60, receive_buffer=None):
        self.socket = socket.socket()
        self.socket.settimeout(timeout)
        if receive_buffer:
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, receive_buffer)
        self.socket.connect((host, port))

    def close(self):
        self.socket.close()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    # The bytes.

    def send(self, data, one_by_one=False):
        if one_by_one:
            for index in range(len(data)):
                self.socket.sendall(data[index : index + 1])
        else:
            self.socket.sendall(data)

    def receive(self, count):
        data = b""
        while len(data) < count:
            try:
                chunk = self.socket.recv(count - len(data))
            except ConnectionResetError as error:
                raise Closed() from error
            if not chunk:
                raise Closed()
            data += chunk
        return data

    def is_closed(self):
        """True once the server has closed; it must have nothing more to send."""
        try:
            return self.socket.recv(1) == b""
        except ConnectionResetError:
            return True

    def read_byte(self):
        return self.receive(1)[0]

    def read_flag(self):
        value = self.read_byte()
        assert value in (0, 0xFF), value
        return value == 0xFF

    def read_i16(self):
        return struct.unpack(">h", self.receive(2))[0]

    def read_i32(self):
        return struct.unpack(">i", self.receive(4))[0]

    def read_i64(self):
        return struct.unpack(">q", self.receive(8))[0]

    def read_text(self):
        return self.receive(self.read_i16()).decode("utf-8")

    def read_tiles(self):
        tiles = []
        for _ in range(self.read_byte()):
            x, y = self.read_i16(), self.read_i16()
            tiles.append(Tile(x, y, self.receive(self.read_i32())))
        return tiles

    def expect_header(self, code, session=None, version=2):
        expected = header(code, session, version)
        got = self.receive(len(expected))
        assert got == expected, (got, expected)

    def call(self, code, arguments=b"", session=None, version=2, one_by_one=False):
        self.send(header(code, session, version) + arguments, one_by_one)
        self.expect_header(code, session, version)

    # The functions.

    def login(self, user, password, version=2, one_by_one=False):
        self.call(0, text(user) + text(password), version=version, one_by_one=one_by_one)
        return self.read_flag()

    def version(self, version=2):
        self.call(2, version=version)
        return tuple(self.receive(3))

    def session(self, operation, session_id):
        self.call(3, byte(operation) + i32(session_id))
        result = self.read_byte()
        assert self.read_i32() == session_id
        return result

    def open_session(self, session_id):
        return self.session(0, session_id)

    def close_session(self, session_id):
        return self.session(1, session_id)

    def cameras(self):
        self.call(4)
        return [Camera(self.read_i32(), self.read_text(), self.read_i32()) for _ in range(self.read_i16())]

    def server_information(self, ignored=b"\0\0\0\0"):
        self.call(5, ignored)
        return tuple(self.receive(4))

    def server_flags(self):
        self.call(8)
        return self.read_byte()

    def ptz(self, camera, kind, x, y, z):
        self.call(10, i32(camera) + i32(kind) + i32(x) + i32(y) + i32(z))

    def status(self, request=0):
        self.call(41, byte(0xFF if request else 0))
        return [self.read_flag() for _ in range(4)], self.read_byte(), [self.read_i64() for _ in range(5)]

    def points(self):
        self.call(42)
        return [Point(self.read_i32(), self.read_text(), self.read_i32(), self.read_i32()) for _ in range(self.read_i16())]

    def image(self, session, camera, known=0, mode=0, time=0, **framing):
        """Function 22."""
        self.call(22, image_arguments(framing.pop("codec", 1), camera, known, mode, time, **framing), session)
        status = self.read_byte()
        if status != IMAGE:
            return Picture(status, None, None, None, None, None, [])
        codec, image_id, time = self.read_byte(), self.read_i32(), self.read_i64()
        return Picture(status, codec, image_id, time, None, None, self.read_tiles())

    def image_ex(self, session, camera, known=0, mode=0, time=0, codec=1, **framing):
        """Function 23."""
        self.call(23, image_arguments(codec, camera, known, mode, time, **framing), session)
        return self.read_picture()

    def read_picture(self):
        status = self.read_byte()
        if status != IMAGE:
            return Picture(status, None, None, None, None, None, [])
        codec, image_id, time = self.read_byte(), self.read_i32(), self.read_i64()
        width, height = self.read_i16(), self.read_i16()
        return Picture(status, codec, image_id, time, width, height, self.read_tiles())

    def event_graph(self, session, camera, start, end):
        self.call(32, i32(camera) + i64(start) + i64(end), session)
        start, reached = self.read_i64(), self.read_i64()
        return Graph(start, reached, [(self.read_i64(), self.read_byte()) for _ in range(self.read_i32())])

    def set_mask(self, session, cells=()):
        """`cells` are (row, column) pairs, row 0 at the top."""
        grid = bytearray(150)
        for row, column in cells:
            grid[row * 5 + column // 8] |= 0x80 >> (column % 8)
        self.call(33, bytes(grid), session)

    def set_span(self, session, start, end, count):
        self.call(34, i32(0) + i16(0) * 4 + i64(start) + i64(end) + i16(count) + i16(0) * 2, session)
        assert self.read_i16() == 0

    def read_frame(self):
        return Frame(self.read_i64(), self.read_tiles())

    def export_start(self, session, time, width=160, height=120):
        """A frame, or None for the lone byte 0."""
        self.send(header(35, session) + i32(0) + i64(time) + i16(width) + i16(height))
        first = self.receive(1)
        if first == b"\0":
            return None
        rest = self.receive(len(header(35, session)) - 1)
        assert first + rest == header(35, session)
        return self.read_frame()

    def export_next(self, session):
        self.call(36, b"", session)
        return self.read_frame()

    def export_end(self, session):
        self.call(37, b"", session)
        return self.read_text()

    def file_open(self, session, name):
        self.call(38, text(name), session)
        chunk = self.receive(self.read_i32())
        assert self.read_byte() == 0
        return chunk

    def file_read(self, session):
        self.call(39, b"", session)
        chunk = self.receive(self.read_i32())
        return chunk, self.read_byte()

    def image_export(self, session, camera, time):
        self.call(40, i32(camera) + i64(time), session)
        return self.read_text()

    def io_read(self, session, point):
        """None when undefined or refused, else (analog, value)."""
        self.call(43, i32(point), session)
        if not self.read_flag():
            return None
        return self.read_byte(), self.read_i64()

    def io_write(self, session, point, value):
        self.call(44, i32(point) + byte(0) + i64(value), session)

    def push(self, source, codec, camera, mode, quality=50, width=320, height=240, x=500, y=500, zoom=1, rotation=0):
        """Sends function 24. A start that succeeds has no reply: read the pictures with read_pushed."""
        self.send(header(24) + byte(source) + byte(codec) + i32(camera) + byte(mode) + u16(quality) + u16(width) + u16(height)
                  + u16(x) + u16(y) + u16(zoom) + byte(rotation))

    def read_status(self):
        self.expect_header(24)
        return self.read_byte()

    def read_pushed(self, code=24, session=None):
        """The next pushed picture, under the header of the latest request; a status byte instead ends the push."""
        self.expect_header(code, session)
        status = self.read_byte()
        if status != IMAGE:
            return status
        codec, time, width, height = self.read_byte(), self.read_i64(), self.read_i16(), self.read_i16()
        return Picture(status, codec, None, time, width, height, self.read_tiles())

    def stop_push(self, camera):
        """Mode 0; the pictures still on the way are skipped. Returns the status."""
        self.push(0, 0, camera, 0)
        while isinstance(answer := self.read_pushed(), Picture):
            pass
        return answer
