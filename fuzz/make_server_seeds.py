#!/usr/bin/env python3
"""Writes the small seed corpora of the protocol and room-service fuzz targets.

corpus/protocol: one file per message type of each direction (first byte 0: a phone's
message, 1: the service's), a few texts to escape (2) and ENet datagrams (3).
corpus/room_service: step scripts of a few sizes, from a fixed random seed.
"""
import os
import random
import struct

here = os.path.dirname(os.path.abspath(__file__))


def pack(v):
    if v is None:
        return b"\xc0"
    if v is True:
        return b"\xc3"
    if v is False:
        return b"\xc2"
    if isinstance(v, float):
        return b"\xca" + struct.pack(">f", v)
    if isinstance(v, int):
        if 0 <= v < 128:
            return bytes([v])
        if -32 <= v < 0:
            return struct.pack(">b", v)
        return b"\xd3" + struct.pack(">q", v)
    if isinstance(v, str):
        b = v.encode()
        return (bytes([0xA0 | len(b)]) if len(b) < 32 else b"\xd9" + bytes([len(b)])) + b
    if isinstance(v, list):
        assert len(v) < 16
        return bytes([0x90 | len(v)]) + b"".join(pack(x) for x in v)
    if isinstance(v, dict):
        assert len(v) < 16
        return bytes([0x80 | len(v)]) + b"".join(pack(k) + pack(x) for k, x in v.items())
    raise TypeError(v)


spawn = ["Prefabs/Player/Player P1", 1001, 2, 1.5, -2.0, 0.0, 90.0, 3, [1, "x"]]
client = [
    [1, 1, "battle2d", "User123"], [2], [3], [4, "arena", 4, False, True, {"ScoreToWin": 3}],
    [5, "arena"], [6, True], [7, "Zoë"], [8, False, True], [9, 5, 2, "RPC_Hit", [12.5]],
    [10] + spawn, [11, 1001, [[1.0, 2.0, 0.0]]], [12, "GameScene"],
]
service = [
    [64, 1], [65, "application 'x' is not served here"], [66, 6, "only the room master"], [67], [68],
    [69, [["arena", True, True, False, 1, 2]]],
    [70, True, "arena", 2, True, True, None, 1, 1, [[1, "A", False], [2, "B", True]]],
    [71, False, 3, "room 'arena' is full"], [72], [73, 2, "B"], [74, 2, True], [75, 2], [76, 2, "C"],
    [77, False, True], [78, 1, 5, "RPC_Hit", [1]], [79, 1] + spawn, [80, 1, 1001, [1.0]], [81, "GameScene"],
]
texts = [b"plain", b"x\nroom 'lobby' removed", b"\x1b[2K\xc2\x85\xe2\x80\xa8\xff"]


def datagram(commands, peer=0, sent_time=True):
    head = peer | (0x8000 if sent_time else 0)
    out = struct.pack(">H", head) + (struct.pack(">H", 1234) if sent_time else b"")
    return out + b"".join(commands)


def reliable(data):  # SEND_RELIABLE, acknowledged, channel 0
    return bytes([6 | 0x80, 0]) + struct.pack(">HH", 1, len(data)) + data


def fragment(total, data):  # SEND_FRAGMENT
    return bytes([8 | 0x80, 0]) + struct.pack(">HHHIIII", 1, 1, len(data), 3, 0, total, 0) + data


datagrams = [datagram([reliable(pack([2]))]), datagram([fragment(16 << 20, b"\x90" * 32)], peer=3),
             datagram([bytes([5 | 0x80, 0xFF]) + struct.pack(">H", 2)], sent_time=False)]


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


proto = os.path.join(here, "corpus", "protocol")
for i, m in enumerate(client):
    write(proto, "client_%02d" % m[0], b"\x00" + pack(m))
for m in service:
    write(proto, "service_%02d" % m[0], b"\x01" + pack(m))
for i, t in enumerate(texts):
    write(proto, "text_%d" % i, b"\x02" + t)
for i, d in enumerate(datagrams):
    write(proto, "enet_%d" % i, b"\x03" + d)

rng = random.Random(11)
rooms = os.path.join(here, "corpus", "room_service")
for i, n in enumerate([16, 64, 256, 1024]):
    write(rooms, "steps_%d" % i, bytes(rng.randrange(256) for _ in range(n)))
