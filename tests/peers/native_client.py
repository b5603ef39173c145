"""A client of the native protocol. Written from docs/native-protocol.md and docs/formats/bubble.md alone.

A GUID is its 16 bytes here; `guid` makes one from its text form.
"""

import itertools
import socket
import struct
from collections import namedtuple

MAGIC = bytes.fromhex("B512BF1F")
JPEG, H264, FILE, CONTROL = 2, 102, 304, 400
QUALITY, INTERMEDIATE, REMOTE = range(3)

Right = namedtuple("Right", "kind guid name rights parent parameters")
Export = namedtuple("Export", "guid name size state progress")
File = namedtuple("File", "guid name size")


class Refused(Exception):
    """Its argument is the status."""


def guid(words):
    return struct.pack("<2Q", *map(int, words.split("-")))


def ints(*values):
    return struct.pack(f"<{len(values)}i", *values)


def date(filetime):
    return struct.pack("<Q", filetime)


def text(value):
    return ints(len(value)) + value.encode("cp1252")


def scramble(value, key=5):
    nibbles = (nibble ^ key for byte in value.encode("cp1252") for nibble in divmod(byte, 16))
    return "".join(chr(ord("A") + nibble) for nibble in (key, *nibbles))


class Reader:
    def __init__(self, data):
        self.data = data

    def take(self, count):
        assert count <= len(self.data)
        taken, self.data = self.data[:count], self.data[count:]
        return taken

    def int(self, size=4):
        return int.from_bytes(self.take(size), "little", signed=True)

    def block(self):
        return self.take(self.int())

    def text(self):
        return self.block().decode("cp1252")

    def list(self, read_item):
        return [read_item(self) for _ in range(self.int())]


class Bubble:
    def __init__(self, reader):
        header = reader.take(128)
        self.guid = header[8:24]
        self.time, self.type, length, flags = struct.unpack_from("<Q8xii4xI", header, 48)
        self.is_key, self.is_presented = bool(flags & 1), bool(flags & 2)
        self.payload = reader.take(length)


class Connection:
    def __init__(self, port, channel=1, session=None):
        self.socket = socket.create_connection(("127.0.0.1", port), timeout=60)
        self.input = self.socket.makefile("rb")
        self.channel, self.session = channel, session
        self.tags = itertools.count(100)

    def close(self):
        self.input.close()
        self.socket.close()

    def send(self, kind, payload):
        bubble = struct.pack("<i4x56xiiiI48x", 1, kind, len(payload), 0, 1) + payload
        self.socket.sendall(MAGIC + ints(self.channel, 0, 1, 1, len(bubble)) + bubble)

    def receive(self):
        """The next bubble, with its channel value."""
        assert self.input.read(4) == MAGIC
        (channel,), data = struct.unpack("<i", self.input.read(4)), b""
        while True:
            _, number, count, length = struct.unpack("<4i", self.input.read(16))
            data += self.input.read(length)
            if number == count:
                bubble = Bubble(Reader(data))
                bubble.channel = channel
                return bubble

    def take(self, count):
        return [self.receive() for _ in range(count)]

    def request(self, code, *fields):
        tag = next(self.tags)
        self.send(CONTROL, ints(tag, bool(self.session)) + (self.session or b"") + ints(code) + b"".join(fields))
        return tag

    def call(self, code, *fields):
        """A reader of the reply's data, behind its status."""
        tag = self.request(code, *fields)
        reply = Reader(self.receive().payload)
        assert reply.int() == tag
        self.session = reply.take(16) if reply.int() else None
        assert reply.int() == code
        if status := reply.int():
            raise Refused(status)
        return reply


class Client(Connection):
    def __init__(self, port, user, password):
        super().__init__(port)
        self.port = port
        self.call(1, text(scramble(user)), text(scramble(password)))

    def rights(self):
        reply, records = self.call(3), []
        while reply.data:
            kind, object_guid, name, block = reply.int(), reply.take(16), reply.text(), reply.block()
            records.append(Right(kind, object_guid, name, struct.unpack_from("<6i", block), block[24:], reply.block()))
        return records

    def series(self, code, *fields):
        return self.call(code, *fields).list(Bubble)

    def stream(self, code, *fields, channel=7):
        """Opens a flux, and answers a new data connection that carries it."""
        flux = self.call(code, *fields).take(16)
        connection = Connection(self.port, channel, self.session)
        connection.flux = flux
        connection.request(5, flux)
        return connection

    def exports(self):
        return self.call(37).list(lambda item: Export(item.take(16), item.text(), item.int(8), item.int(), item.int()))

    def files(self, export):
        return self.call(20, export).list(lambda item: File(item.take(16), item.text(), item.int(8)))

    def download(self, file):
        """The content, and the connection that still holds the file."""
        connection = self.stream(21, file.guid)
        begin = Reader(connection.receive().payload)
        assert (begin.int(), begin.text(), begin.int(8)) == (0, file.name, file.size)
        content = b""
        while (piece := Reader(connection.receive().payload)).int() == 1:
            content += piece.block()
        return content, connection
