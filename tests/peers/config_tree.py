"""A second implementation of docs/formats/config-tree.md, for tests that make or inspect a config.tvx.

A branch is a list of (name, value) pairs. A value is a branch, or a Leaf.

    config_tree.py dump FILE     prints the tree, one leaf a line
    config_tree.py sample FILE   writes a tree that holds every type
"""

import struct
import sys
from collections import namedtuple
from functools import reduce
from pathlib import Path

HEADER = b"_TVX\0\2\0\0"
BRANCH, LEAF, END = 1, 2, 0xFF
INT, TEXT, BYTES, BYTE, GUID, SHORT, FLOAT = 1, 2, 3, 5, 6, 7, 8
LAYOUTS = {INT: "<i", BYTE: "<B", GUID: "<QQ", SHORT: "<H", FLOAT: "<f"}


class Leaf(namedtuple("Leaf", "type payload")):
    @classmethod
    def of(cls, kind, *values):
        return cls(kind, values[0].encode("cp1252") if kind == TEXT else struct.pack(LAYOUTS[kind], *values))

    def value(self):
        if self.type in LAYOUTS:
            values = struct.unpack(LAYOUTS[self.type], self.payload)
            return values if self.type == GUID else values[0]
        return self.payload.decode("cp1252") if self.type == TEXT else self.payload


def scramble(text, key=5):
    nibbles = [key] + [half ^ key for byte in text.encode("cp1252") for half in divmod(byte, 16)]
    return "".join(chr(ord("A") + nibble) for nibble in nibbles)


def unscramble(letters):
    key, *nibbles = (ord(letter) - ord("A") for letter in letters)
    return bytes((high ^ key) << 4 | low ^ key for high, low in zip(nibbles[::2], nibbles[1::2])).decode("cp1252")


def xor_of_words(data):
    return reduce(lambda total, word: total ^ word[0], struct.iter_unpack("<I", data), 0)


def encode_node(name, value):
    head = struct.pack("<H", len(name)) + name.encode("cp1252")
    if isinstance(value, Leaf):
        return bytes([LEAF]) + head + struct.pack("<BI", value.type, len(value.payload)) + value.payload
    return bytes([BRANCH]) + head + b"".join(encode_node(*child) for child in value) + bytes([END])


def encode(root):
    data = HEADER + encode_node("\\", root)
    data += bytes(-len(data) % 4)
    return data + struct.pack("<I", xor_of_words(data))


def decode_node(data, at):
    tag, length = struct.unpack_from("<BH", data, at)
    name, at = data[at + 3 : at + 3 + length].decode("cp1252"), at + 3 + length
    if tag == LEAF:
        kind, size = struct.unpack_from("<BI", data, at)
        return (name, Leaf(kind, data[at + 5 : at + 5 + size])), at + 5 + size
    assert tag == BRANCH
    children = []
    while data[at] != END:
        child, at = decode_node(data, at)
        children.append(child)
    return (name, children), at + 1


def decode(data):
    assert data.startswith(HEADER) and xor_of_words(data) == 0
    return decode_node(data, len(HEADER))[0][1]


def dump(branch, path=""):
    for name, value in branch:
        if isinstance(value, Leaf):
            shown = unscramble(value.value()) if name.endswith("PASS") else value.value()
            print(f"{path}{name} {value.type} {shown!a}")
        else:
            dump(value, f"{path}{name}/")


def sample():
    leaves = [
        ("INT", Leaf.of(INT, -7)),
        ("TEXT", Leaf.of(TEXT, "Entrée")),
        ("BYTES", Leaf(BYTES, b"\0\xff")),
        ("BYTE", Leaf.of(BYTE, 200)),
        ("GUID", Leaf.of(GUID, 1, 2)),
        ("SHORT", Leaf.of(SHORT, 59999)),
        ("FLOAT", Leaf.of(FLOAT, 1.5)),
        ("ROOTPASS", Leaf.of(TEXT, scramble("sésame"))),
    ]
    odd = [("FUTURE", Leaf(9, b"abc")), ("CUT", Leaf(INT, b"\1\2")), ("NUL", Leaf(TEXT, b"a\0b")), ("", [])]
    return [("CONFIG", leaves), ("ODD", odd)]


if __name__ == "__main__":
    if sys.argv[1] == "dump":
        dump(decode(Path(sys.argv[2]).read_bytes()))
    else:
        Path(sys.argv[2]).write_bytes(encode(sample()))
