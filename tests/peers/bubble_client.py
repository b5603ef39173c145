"""Sends bubbles to an echo server and checks every byte that comes back. Written from docs/formats/bubble.md alone.

usage: bubble_client.py PORT SERIALIZED_SIZE...
"""
import random
import socket
import struct
import sys

MAGIC = bytes.fromhex("B512BF1F")
SERVER_CHUNK = 65536 - 16


def bubble(size):
    payload = random.Random(size).randbytes(size - 128)
    header = struct.pack("<i4x4Qq2QiiiI48x", 1, 11, 12, 21, 22, -5, 1000, 2000, 102, len(payload), len(payload) // 2, 3)
    return header + payload


def frame(channel, serialized, chunk_size):
    chunks = [serialized[at:at + chunk_size] for at in range(0, len(serialized), chunk_size)]
    return MAGIC + struct.pack("<i", channel) + b"".join(
        struct.pack("<4i", 0, number, len(chunks), len(chunk)) + chunk for number, chunk in enumerate(chunks, 1))


def main(port, *sizes):
    with socket.create_connection(("127.0.0.1", port), timeout=60) as server:
        server.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        replies = server.makefile("rb")
        for size in sizes:
            for chunk_size in (SERVER_CHUNK, 100, 1 << 20):
                message = b"8 spare!" + frame(-size, bubble(size), chunk_size)
                for byte in message[:40]:
                    server.sendall(bytes([byte]))
                server.sendall(message[40:])
                expected = frame(-size, bubble(size), SERVER_CHUNK)
                if replies.read(len(expected)) != expected:
                    sys.exit(f"wrong echo of {size} bytes sent in chunks of {chunk_size}")


main(*map(int, sys.argv[1:]))
