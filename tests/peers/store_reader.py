"""Reads a recording store from the tables of docs/formats/store.md alone.

As a program: checks the closed data store in the given folder and writes the payloads of its bubbles to standard output.
"""
import pathlib
import struct
import sys

MAGIC = bytes.fromhex("b512bf1fb619bc15")
MARK = 852456


class RecordFile:
    """`records` maps each position to its payload; `torn` tells whether bytes follow the last whole record."""

    def __init__(self, path):
        data = pathlib.Path(path).read_bytes()
        magic, self.guid, reserved, *self.format, area = struct.unpack_from("<8s16sIIIIQII", data)
        assert magic == MAGIC and reserved == 0
        self.size = len(data)
        self.user_area = data[56:56 + area]
        self.records = {}
        position = 56 + area
        while position + 64 <= len(data):
            sequence, length, padding = struct.unpack_from("<qI20s", data, position)
            end = position + 32 + length
            if data[end:end + 32] != data[position:position + 32]:
                break
            assert sequence == len(self.records) + 1 and not any(padding)
            self.records[position] = data[position + 32:end]
            position = end + 32
        self.torn = position != len(data)


def read_data_store(folder):
    """The serialized bubbles of a store that was stopped in order, oldest first."""
    folder = pathlib.Path(folder)
    catalogue = RecordFile(folder / "index/.db")
    assert catalogue.format == [1, 88, 0, 0, 2] and catalogue.user_area == struct.pack("<I", MARK)
    assert len(catalogue.records) == len(list((folder / "data").iterdir()))
    for entry in catalogue.records.values():
        number, guid, summary, index_size, data_size = struct.unpack("<I4x16s48sQQ", entry)
        data, index = RecordFile(folder / f"data/DAT_{number}"), RecordFile(folder / f"index/IDX_{number}")
        assert data.format == [0, 0, 0, 0, 1] and index.format == [1, 40, 0, 0, 0] and not data.torn and not index.torn
        assert (guid, index_size, data_size) == (data.guid, 0, data.size + index.size)
        bubbles = list(data.records.values())
        assert summary == bubbles[0][48:56] + bubbles[-1][48:56] + bubbles[0][8:24] + bubbles[-1][8:24]
        assert data.user_area == summary + struct.pack("<I", MARK)
        assert list(index.records.values()) == [
            bubble[48:56] + bubble[8:24] + struct.pack("<I4xQ", bubble[76] & 1, position)
            for position, bubble in data.records.items()]
        yield from bubbles


if __name__ == "__main__":
    for bubble in read_data_store(sys.argv[1]):
        sys.stdout.buffer.write(bubble[128:])
